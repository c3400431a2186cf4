# Linux: the program installed with what a desktop needs beside it, the
# Debian package, and the benchmark.
install(TARGETS NOLVZip RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT CMAKE_CROSSCOMPILING)
  add_subdirectory(data)
  include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
endif()
add_subdirectory(bench)
