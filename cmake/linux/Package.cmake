# The Debian package, built by CPack (scripts/package): nolvzip_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nolvzip)
set(CPACK_PACKAGE_VERSION ${NOLVZIP_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "NOLV ZIP developers <${NOLVZIP_MAINTAINER_EMAIL}>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NOLVZIP_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "back up a database file into a compressed archive")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "NOLV ZIP backs up one database file into a compressed archive, either onto a
removable drive (the USB stick or SD card that is plugged in) or to a file
you name, and restores it. A backup onto the drive is read back and compared
before it replaces the previous one. The archive is a standard zstd stream.

The window's texts are French.")
# Dependencies come from the binaries; the program's own library is found in
# the package's private folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/Backup)
# Only what the program needs: the build's other targets install nothing.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
