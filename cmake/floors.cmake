# The floors of src/, bottom to top. A folder includes only folders on floors below its own;
# folders joined by "+" share a floor and include neither each other. Read by the top-level
# CMakeLists.txt (the libraries' links) and by cmake/check_floors.cmake (the includes).
set(LUMASKOP_FLOORS platform common slice model analysis output app cli+ui)
# Folders that a folder does not include although they lie below it ("folder>barred"): the
# window is a view over app/ and reads the job only through it.
set(LUMASKOP_FLOOR_BARS "ui>slice" "ui>platform")
# Single headers one file includes in spite of a bar ("file>header"): the window's main()
# takes the stop signals.
set(LUMASKOP_FLOOR_BAR_EXCEPTIONS "ui/main.cpp>platform/stop_signals.h")

# Sets out_var to the floor number (0 at the bottom) of folder, or -1 when it is on none.
function(lumaskop_floor_of folder out_var)
  set(number 0)
  set(found -1)
  foreach(floor IN LISTS LUMASKOP_FLOORS)
    string(REPLACE "+" ";" folders "${floor}")
    if(folder IN_LIST folders)
      set(found ${number})
    endif()
    math(EXPR number "${number} + 1")
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Fails the configuration when a floor's library links a library of its own floor or one above
# it: each floor's target is lumaskop_<folder>, and its links must mirror the floors.
function(lumaskop_check_floor_links)
  foreach(floor IN LISTS LUMASKOP_FLOORS)
    string(REPLACE "+" ";" folders "${floor}")
    foreach(folder IN LISTS folders)
      if(NOT TARGET lumaskop_${folder})
        continue()
      endif()
      lumaskop_floor_of(${folder} own)
      get_target_property(links lumaskop_${folder} INTERFACE_LINK_LIBRARIES)
      get_target_property(private_links lumaskop_${folder} LINK_LIBRARIES)
      foreach(link IN LISTS links private_links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT link MATCHES "^lumaskop_([a-z]+)$")
          continue()  # Qt, and the targets Qt makes of a library's resources
        endif()
        lumaskop_floor_of(${CMAKE_MATCH_1} other)
        if(CMAKE_MATCH_1 STREQUAL "core")
          set(other ${own})  # all floors at once, the ones above included
        endif()
        if(other EQUAL -1 AND NOT CMAKE_MATCH_1 STREQUAL "core")
          continue()  # not a floor's library (test support and the like are never linked)
        endif()
        if(NOT other LESS own)
          message(FATAL_ERROR "lumaskop_${folder} links ${link}, which is not on a floor below")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
