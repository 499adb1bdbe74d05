# The Debian package, built by scripts/package.sh through CPack's DEB generator: it takes
# exactly what the install rules install (program, desktop entry, icon, translations,
# metainfo, system data in /etc and, when it is built, the privileged helper with its
# D-Bus and polkit files), and dpkg-shlibdeps works out the library dependencies.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kelv-event-viewer")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "mirelko")
set(CPACK_PACKAGE_CONTACT "mirelko kelv-event-viewer maintainers <kelv-event-viewer@mirelko.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer of the system's security events journal")
set(CPACK_PACKAGE_DESCRIPTION
    "System events journal is a desktop viewer for the operating system's journal of\n"
    "security events. It indexes the main log and older compressed logs on worker\n"
    "threads, follows the main log as it grows and across rotation, explains every\n"
    "event, filters the log by saved filters and exports, prints or summarises events.\n"
    "Administrators can switch desktop notifications per message ID through a small\n"
    "privileged helper started by KAuth.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

# Installed under /usr; the /etc data keeps its absolute destination. DESTDIR staging puts
# both into the package instead of onto the building machine.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs the viewer starts: gunzip for older logs; Qt's own catalogues, so that its
# buttons and dialogs speak the desktop's language; the helper's KAuth actions go through
# the system bus and polkit.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gzip, qttranslations5-l10n, zlib1g")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus, polkitd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "syslog-ng-core, logrotate")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Every file the package puts under /etc is a configuration file, so that an
# administrator's edits of sources and parameter groups survive upgrades. The list is
# made from the staged tree just before packaging (KelvConffiles.cmake).
set(KELV_CONFFILES "${CMAKE_BINARY_DIR}/packaging/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${KELV_CONFFILES}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/KelvConffiles.cmake")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")

set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
include(CPack)
