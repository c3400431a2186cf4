# xxHash for the Windows build: Debian's own source package of the version
# the Linux build links, fetched once per build folder (delete
# ${NOLVZIP_XXHASH_DIR} to start again). Only its header is used, inlined.
set(NOLVZIP_XXHASH_DIR ${CMAKE_BINARY_DIR}/xxhash-debian)

if(NOT EXISTS ${NOLVZIP_XXHASH_DIR}/stamp)
  execute_process(COMMAND dpkg-query -W -f=\${Version} libxxhash-dev
                  OUTPUT_VARIABLE xxhash_version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR xxhash_version STREQUAL "")
    message(FATAL_ERROR "libxxhash-dev is not installed: scripts/setup installs it")
  endif()
  message(STATUS "Fetching Debian's source of xxhash ${xxhash_version}")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/debian-source xxhash ${xxhash_version} ${NOLVZIP_XXHASH_DIR}
                  OUTPUT_VARIABLE xxhash_source OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${xxhash_source}/xxhash.h)
    message(FATAL_ERROR "Could not fetch Debian's source of xxhash")
  endif()
  file(WRITE ${NOLVZIP_XXHASH_DIR}/stamp "${xxhash_source}")
endif()
file(READ ${NOLVZIP_XXHASH_DIR}/stamp NOLVZIP_XXHASH_SOURCE)
