# Desktop integration (menu entry, file type, icon), manual pages, and the Debian package built
# by `cpack -G DEB` from the build folder.

# Windows builds (the core and lumaskop-cli) have none of this.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)

set(LUMASKOP_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/data)

# ---- manual pages: the version filled in, gzipped as Debian ships them ----
set(LUMASKOP_MAN_PAGES lumaskop-cli.1)
if(LUMASKOP_GUI)
  list(APPEND LUMASKOP_MAN_PAGES lumaskop.1)
endif()
set(LUMASKOP_MAN_OUTPUTS "")
foreach(page ${LUMASKOP_MAN_PAGES})
  set(page_out ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  configure_file(${LUMASKOP_DATA_DIR}/man/${page} ${page_out} @ONLY)
  # gzip -n keeps the archive byte-identical between builds (no name, no time stamp).
  add_custom_command(OUTPUT ${page_out}.gz
    COMMAND gzip -9 -n -f -k ${page_out}
    DEPENDS ${page_out}
    COMMENT "Compressing manual page ${page}")
  list(APPEND LUMASKOP_MAN_OUTPUTS ${page_out}.gz)
endforeach()
add_custom_target(lumaskop_man_pages ALL DEPENDS ${LUMASKOP_MAN_OUTPUTS})
install(FILES ${LUMASKOP_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ---- desktop entry, MIME type, icon: they belong to the window ----
if(LUMASKOP_GUI)
  install(FILES ${LUMASKOP_DATA_DIR}/lumaskop.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${LUMASKOP_DATA_DIR}/lumaskop.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${LUMASKOP_DATA_DIR}/lumaskop.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The desktop reads the MIME type and the file associations from caches. A direct install
  # refreshes them where the tools exist; a staged one (DESTDIR, as for the package) leaves
  # that to the system's package triggers.
  install(CODE "
    set(share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      find_program(update_mime update-mime-database)
      find_program(update_desktop update-desktop-database)
      find_program(update_icons gtk-update-icon-cache)
      if(update_mime)
        execute_process(COMMAND \${update_mime} \${share}/mime)
      endif()
      if(update_desktop)
        execute_process(COMMAND \${update_desktop} -q \${share}/applications)
      endif()
      if(update_icons AND EXISTS \${share}/icons/hicolor/icon-theme.cache)
        execute_process(COMMAND \${update_icons} -q -t -f \${share}/icons/hicolor)
      endif()
    endif()")
endif()

# ---- Debian package ----
set(LUMASKOP_PACKAGE_MAINTAINER "Lumaskop maintainers <maintainers@lumaskop.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# What Debian asks of every package: the copyright file (machine-readable) and, for a package
# without a Debian revision, the changelog, gzipped. The changelog's date follows
# SOURCE_DATE_EPOCH when it is set, so that a rebuild is byte-identical.
set(doc_out ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(${LUMASKOP_DATA_DIR}/copyright ${doc_out}/copyright @ONLY)
string(TIMESTAMP LUMASKOP_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${LUMASKOP_DATA_DIR}/changelog.Debian ${doc_out}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_out}/changelog.gz
  COMMAND gzip -9 -n -f -k ${doc_out}/changelog
  DEPENDS ${doc_out}/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(lumaskop_package_docs ALL DEPENDS ${doc_out}/changelog.gz)
install(FILES ${doc_out}/copyright ${doc_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumaskop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumaskop)
set(CPACK_PACKAGE_VENDOR "Lumaskop")
set(CPACK_PACKAGE_CONTACT "${LUMASKOP_PACKAGE_MAINTAINER}")
# Staged through DESTDIR, so that the install step knows it is not installing for real.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMASKOP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"view and adjust layer exposure times of GOO resin print jobs
Lumaskop opens a GOO print job for masked resin (MSLA) 3D printers at once,
shows every layer's exposure time and a summary of the job's header,
computes a new exposure curve (linear, gamma, or read from a text file),
writes it into the job in place after a numbered backup, and exports a CSV
layer report.

The package holds the window, lumaskop (Qt 6, German texts), and the same
commands for scripts, lumaskop-cli, which also checks a job strictly,
draws its exposure chart as SVG, tells each layer's cured area and writes
layers and previews as PNG.")
# Depends come from the programs' shared libraries. Qt loads two more things at run time,
# invisible to dpkg-shlibdeps: the window system plugins (xcb), without which the window cannot
# open, and the SVG plugins that draw its icon. Qt's German texts ("Ja", "Nein") are only
# recommended: without them the dialogs fall back to English.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(LUMASKOP_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
include(CPack)

# ---- tests of the installed files and of the package ----
if(LUMASKOP_TESTS AND LUMASKOP_GUI)
  set(check_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging)
  foreach(tool desktop-file-validate xmllint)
    add_test(NAME desktop_files.${tool}
             COMMAND bash ${check_dir}/check_desktop_files.sh ${LUMASKOP_DATA_DIR} ${tool})
  endforeach()

  find_package(Qt6 REQUIRED COMPONENTS Core)
  add_executable(lumaskop_mime_probe ${check_dir}/mime_probe.cpp)
  target_link_libraries(lumaskop_mime_probe PRIVATE Qt6::Core)
  add_test(NAME desktop_files.mime_type
           COMMAND bash ${check_dir}/check_mime_type.sh $<TARGET_FILE:lumaskop_mime_probe>
                   ${LUMASKOP_DATA_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/../shared/samples/Example_GOO.goo)

  add_test(NAME debian_package
           COMMAND bash ${check_dir}/check_deb.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_CURRENT_BINARY_DIR}
                   ${LUMASKOP_DATA_DIR} ${PROJECT_VERSION})
  set_tests_properties(desktop_files.desktop-file-validate desktop_files.xmllint
                       desktop_files.mime_type debian_package PROPERTIES SKIP_RETURN_CODE 77
                       LABELS packaging)
endif()
