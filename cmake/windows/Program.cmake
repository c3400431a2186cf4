# Windows: a window program with its icon, version and manifest, beside
# Backup.dll, as the program imports it by that name; and their installer.
configure_file(${PROJECT_SOURCE_DIR}/data/windows/NOLVZip.rc.in ${CMAKE_BINARY_DIR}/NOLVZip.rc @ONLY)
set_target_properties(NOLVZip PROPERTIES WIN32_EXECUTABLE ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_options(NOLVZip PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
target_sources(NOLVZip PRIVATE ${CMAKE_BINARY_DIR}/NOLVZip.rc)

set_target_properties(Backup PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_options(Backup PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

include(${CMAKE_CURRENT_LIST_DIR}/Installer.cmake)
