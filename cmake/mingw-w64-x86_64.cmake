# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant, which
# has std::thread and std::mutex), e.g.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMASKOP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMASKOP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMASKOP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMASKOP_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMASKOP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime (libstdc++, libgcc, winpthread): each .exe runs on its own, no DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
