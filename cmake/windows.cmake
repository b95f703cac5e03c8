# Windows builds. Included by the top-level CMakeLists.txt when building for Windows.

# Unicode Win32 API throughout; the platform layer calls the wide functions by name anyway.
add_compile_definitions(UNICODE _UNICODE)
# The platform layer asks userenv for the account's profile folder.
link_libraries(userenv)

if(CMAKE_CROSSCOMPILING)
  # Tests run under Wine with a prefix of this build's own, so nothing outside the build
  # folder is touched and no display is needed.
  find_program(LUMASKOP_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(LUMASKOP_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        ${LUMASKOP_WINE})
  endif()

  # GoogleTest built by the cross compiler from Debian's source package.
  if(LUMASKOP_TESTS AND NOT TARGET GTest::gtest)
    set(LUMASKOP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # Its CMakeLists defines GTest::gtest and GTest::gtest_main as find_package would.
    add_subdirectory(${LUMASKOP_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
endif()

# lumaskop-cli-<version>-windows-x64.zip: the .exe and a short German/English readme in a
# folder of the same name ("cmake --build <dir> --target windows_zip").
set(LUMASKOP_ZIP_NAME lumaskop-cli-${PROJECT_VERSION}-windows-x64)
set(LUMASKOP_ZIP_STAGE ${CMAKE_BINARY_DIR}/zip/${LUMASKOP_ZIP_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/README.txt.in
               ${LUMASKOP_ZIP_STAGE}/README.txt @ONLY NEWLINE_STYLE CRLF)
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:lumaskop-cli> ${LUMASKOP_ZIP_STAGE}/
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${LUMASKOP_ZIP_NAME}.zip --format=zip
          ${LUMASKOP_ZIP_NAME}
  COMMENT "Packing ${LUMASKOP_ZIP_NAME}.zip"
  VERBATIM)
add_dependencies(windows_zip lumaskop-cli)
