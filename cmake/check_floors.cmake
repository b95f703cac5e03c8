# Checks the includes of every file under a source tree against the floors of
# cmake/floors.cmake: a file includes only folders on floors below its own (and its own folder),
# every folder is on a floor, only ui/ includes Qt, and no file includes a folder barred to its
# own (LUMASKOP_FLOOR_BARS, LUMASKOP_FLOOR_BAR_EXCEPTIONS aside). Prints one line per fault and
# fails when there is any.
#   cmake -DLUMASKOP_SRC=<folder> -P cmake/check_floors.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/floors.cmake)

get_filename_component(LUMASKOP_SRC "${LUMASKOP_SRC}" ABSOLUTE)
if(NOT IS_DIRECTORY "${LUMASKOP_SRC}")
  message(FATAL_ERROR "LUMASKOP_SRC must name the folder to check, not \"${LUMASKOP_SRC}\"")
endif()

set(faults 0)
file(GLOB_RECURSE files RELATIVE ${LUMASKOP_SRC} LIST_DIRECTORIES false
     ${LUMASKOP_SRC}/*.h ${LUMASKOP_SRC}/*.hpp ${LUMASKOP_SRC}/*.cpp ${LUMASKOP_SRC}/*.cc
     ${LUMASKOP_SRC}/*.inc)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no source files under ${LUMASKOP_SRC}")
endif()

foreach(file IN LISTS files)
  if(NOT file MATCHES "^([^/]+)/")
    message("${file}: lies outside every floor's folder")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  set(folder ${CMAKE_MATCH_1})
  lumaskop_floor_of(${folder} own)
  if(own EQUAL -1)
    message("${file}: folder ${folder}/ is on no floor (cmake/floors.cmake)")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()

  file(STRINGS ${LUMASKOP_SRC}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*|qt[^>]*)[/>]")
      if(NOT folder STREQUAL "ui")
        message("${file}: includes Qt (${CMAKE_MATCH_1}) outside ui/")
        math(EXPR faults "${faults} + 1")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*\"(([^/\"]+)/[^\"]*)\"")
      set(header ${CMAKE_MATCH_1})
      set(target ${CMAKE_MATCH_2})
      if(target STREQUAL folder)
        continue()
      endif()
      lumaskop_floor_of(${target} other)
      if(other EQUAL -1)
        message("${file}: includes ${target}/, which is on no floor")
        math(EXPR faults "${faults} + 1")
      elseif(NOT other LESS own)
        message("${file}: includes ${target}/, which is not on a floor below ${folder}/")
        math(EXPR faults "${faults} + 1")
      elseif("${folder}>${target}" IN_LIST LUMASKOP_FLOOR_BARS AND
             NOT "${file}>${header}" IN_LIST LUMASKOP_FLOOR_BAR_EXCEPTIONS)
        message("${file}: includes ${target}/, which ${folder}/ may not include")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the floors")
endif()
list(LENGTH files count)
message("${count} files keep to the floors")
