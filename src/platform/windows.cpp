// Windows side of the platform layer. Not built yet: the Windows port has its own issue.
// It will implement file.h with CreateFileW (share mode 0), ReadFile/WriteFile with
// OVERLAPPED offsets, CopyFileW(..., TRUE), FILE_ATTRIBUTE_READONLY and GetLastError().
#error "The Windows platform layer is not written yet."
