# libspng for the PNG files, as target lumaskop_spng. Normally Debian's package (libspng-dev,
# found through pkg-config). With LUMASKOP_SPNG_SOURCE naming a libspng source tree (the
# Windows build: scripts/windows.sh unpacks Debian's source package there) it is built here,
# statically, against the zlib that CMake finds (Debian's libz-mingw-w64-dev when cross
# building).
set(LUMASKOP_SPNG_SOURCE "" CACHE PATH "libspng sources to build instead of the system's library")

if(LUMASKOP_SPNG_SOURCE)
  enable_language(C)
  if(WIN32)
    set(ZLIB_USE_STATIC_LIBS ON)  # the .exe carries everything, as with its runtime
  endif()
  find_package(ZLIB REQUIRED)
  if(NOT EXISTS ${LUMASKOP_SPNG_SOURCE}/spng/spng.c)
    message(FATAL_ERROR "LUMASKOP_SPNG_SOURCE has no spng/spng.c: ${LUMASKOP_SPNG_SOURCE}")
  endif()
  add_library(lumaskop_spng STATIC ${LUMASKOP_SPNG_SOURCE}/spng/spng.c)
  target_include_directories(lumaskop_spng SYSTEM PUBLIC ${LUMASKOP_SPNG_SOURCE}/spng)
  target_compile_definitions(lumaskop_spng PUBLIC SPNG_STATIC)
  target_link_libraries(lumaskop_spng PUBLIC ZLIB::ZLIB)
  if(NOT MSVC)
    target_link_libraries(lumaskop_spng PUBLIC m)
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
  add_library(lumaskop_spng INTERFACE)
  target_link_libraries(lumaskop_spng INTERFACE PkgConfig::SPNG)
endif()
