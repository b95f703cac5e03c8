#pragma once
// Hints to the operating system about how the program uses its memory.

#include <cstddef>

namespace lumaskop::platform {

// Asks the system to back the buffer [data, data + bytes), which is about to be filled, with
// huge pages where it can: a buffer of many megabytes then takes a few page faults instead of
// one per 4 KiB page. Only a hint: small buffers and systems without such pages are left alone.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace lumaskop::platform
