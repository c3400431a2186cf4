# The Windows installer, made with NSIS from the program and Backup.dll of
# this build: NOLVZip-<version>-setup.exe in the build folder.
find_program(MAKENSIS makensis REQUIRED)
set(NOLVZIP_INSTALLER ${CMAKE_BINARY_DIR}/NOLVZip-${PROJECT_VERSION}-setup.exe)
add_custom_command(
  OUTPUT ${NOLVZIP_INSTALLER}
  COMMAND ${MAKENSIS} -V2 -DSOURCE=${CMAKE_BINARY_DIR}/bin -DOUTPUT=${NOLVZIP_INSTALLER}
          -DVERSION=${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/data/windows/NOLVZip.nsi
  DEPENDS NOLVZip Backup ${PROJECT_SOURCE_DIR}/data/windows/NOLVZip.nsi ${PROJECT_SOURCE_DIR}/data/windows/NOLVZip.ico
  COMMENT "Making the Windows installer"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${NOLVZIP_INSTALLER})
