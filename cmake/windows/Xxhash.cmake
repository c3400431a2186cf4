# xxHash for the Windows build: Debian's own source package of the version
# the Linux build links, fetched once per build folder (delete
# ${NOLVZIP_XXHASH_DIR} to start again). Only its header is used, inlined.
include(${CMAKE_CURRENT_LIST_DIR}/../DebianSource.cmake)

set(NOLVZIP_XXHASH_DIR ${CMAKE_BINARY_DIR}/xxhash-debian)

if(NOT EXISTS ${NOLVZIP_XXHASH_DIR}/stamp)
  nolvzip_debian_source(libxxhash-dev xxhash ${NOLVZIP_XXHASH_DIR} xxhash_source)
  if(NOT EXISTS ${xxhash_source}/xxhash.h)
    message(FATAL_ERROR "Debian's source of xxhash has no xxhash.h")
  endif()
  file(WRITE ${NOLVZIP_XXHASH_DIR}/stamp "${xxhash_source}")
endif()
file(READ ${NOLVZIP_XXHASH_DIR}/stamp NOLVZIP_XXHASH_SOURCE)
