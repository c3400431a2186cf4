# Windows, cross-built with MinGW-w64: libzstd built from Debian's source and
# linked statically, with the MinGW runtime, so that the DLL and programs need
# nothing but Windows' own DLLs; xxHash from Debian's source of the same
# version, used as a header alone.
include(${CMAKE_CURRENT_LIST_DIR}/Zstd.cmake)
target_link_libraries(nolvzip_zstd INTERFACE zstd::libzstd_static)
add_link_options(-static)

include(${CMAKE_CURRENT_LIST_DIR}/Xxhash.cmake)
target_include_directories(nolvzip_xxhash SYSTEM INTERFACE ${NOLVZIP_XXHASH_SOURCE})
target_compile_definitions(nolvzip_xxhash INTERFACE XXH_INLINE_ALL)

if(NOLVZIP_TESTS)
  # Debian's googletest sources, built with the cross compiler.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
