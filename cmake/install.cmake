# What `cmake --install` puts under the prefix (default ~/.local): the
# programs pelta and pelta-cli, the launcher com.pelta.app.desktop and the
# application icon in the hicolor theme. Nothing else is installed.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Installation prefix" FORCE)
endif()
include(GNUInstallDirs)

if(TARGET pelta-cli)
  install(TARGETS pelta-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The launcher and its icon come with the desktop program.
if(TARGET pelta)
  install(TARGETS pelta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/data/com.pelta.app.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(pelta_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${PROJECT_SOURCE_DIR}/data/com.pelta.app.svg
          DESTINATION ${pelta_icon_dir}/scalable/apps)
  foreach(size IN ITEMS 48 128)
    install(FILES ${PROJECT_SOURCE_DIR}/data/com.pelta.app-${size}.png
            DESTINATION ${pelta_icon_dir}/${size}x${size}/apps RENAME com.pelta.app.png)
  endforeach()
endif()

# The installed tree holds exactly these files, and the launcher is valid.
if(PELTA_BUILD_TESTS AND TARGET pelta AND TARGET pelta-cli)
  enable_testing()
  add_test(NAME install_layout
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/check_install.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(install_layout PROPERTIES LABELS desktop)
endif()
