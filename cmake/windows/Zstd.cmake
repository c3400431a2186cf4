# libzstd for the Windows build: Debian's own source package of the version
# the Linux build links, built here with the same toolchain, with threads,
# as a static library. Fetched and built once per build folder; delete
# ${NOLVZIP_ZSTD_DIR} to start again.
include(${CMAKE_CURRENT_LIST_DIR}/../DebianSource.cmake)

set(NOLVZIP_ZSTD_DIR ${CMAKE_BINARY_DIR}/zstd-debian)
set(zstd_install ${NOLVZIP_ZSTD_DIR}/install)

if(NOT EXISTS ${zstd_install}/stamp)
  nolvzip_debian_source(libzstd-dev libzstd ${NOLVZIP_ZSTD_DIR} zstd_source)
  message(STATUS "Building libzstd for Windows from ${zstd_source}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${zstd_source}/build/cmake -B ${NOLVZIP_ZSTD_DIR}/build
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${zstd_install}
            -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF
            -DZSTD_MULTITHREAD_SUPPORT=ON -DZSTD_LEGACY_SUPPORT=OFF
    OUTPUT_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${NOLVZIP_ZSTD_DIR}/build --parallel 2 --target install
                    OUTPUT_QUIET RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Building libzstd for Windows failed")
  endif()
  file(WRITE ${zstd_install}/stamp "${zstd_source}\n")
endif()

find_package(zstd CONFIG REQUIRED PATHS ${zstd_install} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
