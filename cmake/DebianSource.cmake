# nolvzip_debian_source(DEV_PACKAGE SOURCE_PACKAGE FOLDER OUT): fetches into
# FOLDER Debian's source package SOURCE_PACKAGE at the version of the
# installed DEV_PACKAGE, so the Windows build uses the same release as the
# Linux one, and sets OUT to the unpacked tree. Stops the configure on failure.
function(nolvzip_debian_source dev_package source_package folder out)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${dev_package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR version STREQUAL "")
    message(FATAL_ERROR "${dev_package} is not installed: scripts/setup installs it")
  endif()
  message(STATUS "Fetching Debian's source of ${source_package} ${version}")
  execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian-source ${source_package} ${version} ${folder}
                  OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${source}")
    message(FATAL_ERROR "Could not fetch Debian's source of ${source_package}")
  endif()
  set(${out} "${source}" PARENT_SCOPE)
endfunction()
