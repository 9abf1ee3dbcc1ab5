# The Debian package, made by CPack from a release build:
#   cmake --build build/release --target package   ->  pelta_VERSION_ARCH.deb
# It installs under /usr the "cli", "desktop" and "doc" components and
# never the "updatable" marker: a system package is updated by the package
# manager, so the program reports that it can't update itself. Depends is
# computed by dpkg-shlibdeps from the programs' libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelta developers")
set(CPACK_PACKAGE_CONTACT "The Pelta developers <packages@pelta.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast, private clipboard history for the desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

# One package of the listed components (the marker's component is left out).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL cli desktop doc)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pelta.app/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web pages run in WebKit's sandbox, which needs these at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bubblewrap, xdg-dbus-proxy")
# The long description; CPack indents it under the summary and turns the
# empty line into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pelta records what you copy (text with its formatting, and images) in a
local database and opens a popup on a global shortcut (Ctrl+Alt+V) where
you search the history and paste an item back into the window you were
using. Nothing you copy leaves the machine.

The package holds the tray program pelta and the command-line tool
pelta-cli. Each user's history stays in ~/.local/share/com.pelta.app when
the package is removed; pelta-cli forget-me removes it.")

include(CPack)
