# What `cmake --install` puts under the prefix (default ~/.local), in three
# components: "cli" (pelta-cli), "desktop" (pelta, the launcher
# com.pelta.app.desktop and the application icon in the hicolor theme) and
# "updatable" (share/pelta/updatable-installation, the marker that lets the
# installation update itself). A plain `cmake --install` installs all three.
# A system package leaves the marker out, with PELTA_INSTALL_UPDATE_MARKER=OFF
# or by installing only the "cli" and "desktop" components: its updates come
# from the package manager.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Installation prefix" FORCE)
endif()
include(GNUInstallDirs)
option(PELTA_INSTALL_UPDATE_MARKER
       "Install the marker that lets the installed tree update itself (OFF for packages)" ON)

if(TARGET pelta-cli)
  install(TARGETS pelta-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
endif()

# The launcher and its icon come with the desktop program.
if(TARGET pelta)
  install(TARGETS pelta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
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
