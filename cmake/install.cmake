# What `cmake --install` puts under the prefix (default ~/.local), in four
# components: "cli" (pelta-cli and its manual page), "desktop" (pelta, its
# manual page, the launcher com.pelta.app.desktop, the AppStream metainfo
# and the application icon in the hicolor theme), "doc" (the copyright
# file and the changelog) and "updatable" (share/pelta/updatable-installation, the marker
# that lets the installation update itself). A plain `cmake --install`
# installs all four; the Debian package (cmake/package.cmake) all but the
# marker.
# A system package leaves the marker out, with PELTA_INSTALL_UPDATE_MARKER=OFF
# or by installing only the "cli" and "desktop" components: its updates come
# from the package manager.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Installation prefix" FORCE)
endif()
include(GNUInstallDirs)
option(PELTA_INSTALL_UPDATE_MARKER
       "Install the marker that lets the installed tree update itself (OFF for packages)" ON)

# Manual pages: written in scdoc (doc/*.scd), built into gzipped roff.
find_program(PELTA_SCDOC scdoc)
find_program(PELTA_GZIP gzip)
if(NOT PELTA_SCDOC OR NOT PELTA_GZIP)
  message(FATAL_ERROR "scdoc and gzip build the manual pages: install scdoc (scripts/setup.sh)")
endif()
# pelta_gzipped_doc(TARGET SOURCE OUTPUT DESTINATION COMPONENT [SCDOC]):
# OUTPUT is SOURCE gzipped (through scdoc first with SCDOC), built by the
# target TARGET (part of every build) and installed into DESTINATION. The
# install makes OUTPUT itself when it is missing or older than SOURCE, so a
# tree built target by target, or whose build stopped early, still installs
# whole instead of failing on a file no build has made yet.
function(pelta_gzipped_doc target source output destination component)
  set(make_doc ${CMAKE_COMMAND} -DPELTA_DOC_SOURCE=${source} -DPELTA_DOC_OUTPUT=${output}
               -DPELTA_GZIP=${PELTA_GZIP})
  if(ARGN STREQUAL "SCDOC")
    list(APPEND make_doc -DPELTA_DOC_SCDOC=${PELTA_SCDOC})
  endif()
  list(APPEND make_doc -P ${PROJECT_SOURCE_DIR}/cmake/gzip_doc.cmake)
  add_custom_command(OUTPUT ${output} COMMAND ${make_doc} DEPENDS ${source}
                     ${PROJECT_SOURCE_DIR}/cmake/gzip_doc.cmake VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  list(JOIN make_doc "\" \"" make_doc_quoted)
  install(CODE "
    if(NOT EXISTS \"${output}\" OR \"${source}\" IS_NEWER_THAN \"${output}\")
      execute_process(COMMAND \"${make_doc_quoted}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
  install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
endfunction()
# pelta_man_page(NAME COMPONENT): doc/NAME.1.scd into share/man/man1/NAME.1.gz.
function(pelta_man_page name component)
  pelta_gzipped_doc(man_${name} ${PROJECT_SOURCE_DIR}/doc/${name}.1.scd
                    ${PROJECT_BINARY_DIR}/man/${name}.1.gz ${CMAKE_INSTALL_MANDIR}/man1 ${component} SCDOC)
endfunction()

# One install rule per program, by component: a library a program loads
# at run time adds its own line here.
if(TARGET pelta-cli)
  install(TARGETS pelta-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  pelta_man_page(pelta-cli cli)
endif()
# The copyright file and the changelog (gzipped, as Debian keeps it).
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
pelta_gzipped_doc(pelta_changelog ${PROJECT_SOURCE_DIR}/data/changelog
                  ${PROJECT_BINARY_DIR}/doc/changelog.gz ${CMAKE_INSTALL_DOCDIR} doc)

# The launcher and its icon come with the desktop program.
if(TARGET pelta)
  install(TARGETS pelta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  # The web module the program loads after its start (a plugin: no SONAME).
  install(TARGETS pelta-web LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/pelta COMPONENT desktop)
  pelta_man_page(pelta desktop)
  # The launcher names the program by its installed path: KWin grants the
  # interfaces in X-KDE-Wayland-Interfaces (paste keys, the window list) to
  # the client whose executable is the Exec program, compared as a full
  # path. The prefix is the one of the install itself (`--prefix`).
  install(CODE "
    set(pelta_exec \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pelta\")
    if(pelta_exec MATCHES \" \")
      set(pelta_exec \"\\\"\${pelta_exec}\\\"\")
    endif()
    file(READ \"${PROJECT_SOURCE_DIR}/data/com.pelta.app.desktop\" pelta_entry)
    string(REPLACE \"\nExec=pelta\n\" \"\nExec=\${pelta_exec}\n\" pelta_entry \"\${pelta_entry}\")
    set(pelta_launcher
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/com.pelta.app.desktop\")
    message(STATUS \"Installing: \${pelta_launcher}\")
    file(WRITE \"\${pelta_launcher}\" \"\${pelta_entry}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pelta_launcher}\")
  " COMPONENT desktop)
  install(FILES ${PROJECT_SOURCE_DIR}/data/com.pelta.app.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  set(pelta_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${PROJECT_SOURCE_DIR}/data/com.pelta.app.svg
          DESTINATION ${pelta_icon_dir}/scalable/apps COMPONENT desktop)
  foreach(size IN ITEMS 48 128)
    install(FILES ${PROJECT_SOURCE_DIR}/data/com.pelta.app-${size}.png
            DESTINATION ${pelta_icon_dir}/${size}x${size}/apps RENAME com.pelta.app.png
            COMPONENT desktop)
  endforeach()

  # The updater looks for this file beside bin/pelta (updates/installation.h);
  # release archives are made of an installed tree, so they carry it too.
  if(PELTA_INSTALL_UPDATE_MARKER)
    set(pelta_marker ${PROJECT_BINARY_DIR}/updatable-installation)
    file(WRITE ${pelta_marker}
         "This Pelta installation updates itself. Delete this file to turn that off.\n")
    install(FILES ${pelta_marker} DESTINATION ${CMAKE_INSTALL_DATADIR}/pelta COMPONENT updatable)
  endif()
endif()

# The installed tree holds exactly these files, and the launcher is valid.
if(PELTA_BUILD_TESTS AND TARGET pelta AND TARGET pelta-cli)
  enable_testing()
  add_test(NAME install_layout
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/check_install.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(install_layout PROPERTIES LABELS desktop)
endif()
