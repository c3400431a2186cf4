# The one place that tells the systems apart. NOLVZIP_SYSTEM names the target
# system, and cmake/<system>/ holds what its build needs beyond the compiler
# (Build.cmake: flags and the libraries from elsewhere) and what it makes of
# the program (Program.cmake). NOLVZIP_PLATFORM_FOLDERS lists the folders of
# platform/ that build for it, the portable one first: platform/<folder>/,
# and tests/<suite>/<folder>/ where a suite has one, add their sources there.
# NOLVZIP_DEFAULT_TOOLKIT is the window's toolkit unless NOLVZIP_TOOLKIT says
# otherwise; NOLVZIP_SYSTEM_TEST_FOLDERS the suites of tests/ only this
# system runs. A port adds its branch here and the folders it names.
if(WIN32)
  set(NOLVZIP_SYSTEM windows)
  set(NOLVZIP_PLATFORM_FOLDERS win32)
  set(NOLVZIP_DEFAULT_TOOLKIT win32)
  set(NOLVZIP_SYSTEM_TEST_FOLDERS windows installer)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(NOLVZIP_SYSTEM linux)
  set(NOLVZIP_PLATFORM_FOLDERS posix linux)
  set(NOLVZIP_DEFAULT_TOOLKIT qt)
  set(NOLVZIP_SYSTEM_TEST_FOLDERS backup package)
else()
  message(FATAL_ERROR "No port to ${CMAKE_SYSTEM_NAME} yet: platform/posix/Kernel.h and platform/linux/ show what "
                      "a POSIX system has left to write")
endif()
set(NOLVZIP_SYSTEM_CMAKE ${CMAKE_CURRENT_LIST_DIR}/${NOLVZIP_SYSTEM})

# Adds the subfolders of the current folder that are named after the
# system's platform folders (posix/, linux/, win32/), where there are any.
function(nolvzip_add_platform_folders)
  foreach(folder IN LISTS NOLVZIP_PLATFORM_FOLDERS)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

include(${NOLVZIP_SYSTEM_CMAKE}/Build.cmake)
