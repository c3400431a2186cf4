# Linux: the hardening Debian builds its own packages with, and the system's
# libraries.

# Checked buffer calls (optimised builds only, where glibc can check them)
# and a read-only relocation table bound at start-up. The sanitizers and the
# fuzzer bring checks of their own.
if(NOT NOLVZIP_SANITIZE AND NOT NOLVZIP_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
target_link_libraries(nolvzip_zstd INTERFACE PkgConfig::ZSTD)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
target_link_libraries(nolvzip_xxhash INTERFACE PkgConfig::XXHASH)

if(NOLVZIP_TESTS)
  find_package(GTest REQUIRED)
endif()
