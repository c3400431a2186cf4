# The one place that tells the systems apart. NOLVZIP_SYSTEM names the target
# system; NOLVZIP_PLATFORM_FOLDERS lists platform/'s folders that build for
# it, the portable one first; NOLVZIP_DEFAULT_TOOLKIT is the window's toolkit
# unless NOLVZIP_TOOLKIT says otherwise. A port adds its branch here and the
# folders it names.
if(WIN32)
  set(NOLVZIP_SYSTEM windows)
  set(NOLVZIP_PLATFORM_FOLDERS win32)
  set(NOLVZIP_DEFAULT_TOOLKIT win32)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(NOLVZIP_SYSTEM linux)
  set(NOLVZIP_PLATFORM_FOLDERS posix linux)
  set(NOLVZIP_DEFAULT_TOOLKIT qt)
else()
  message(FATAL_ERROR "No port to ${CMAKE_SYSTEM_NAME} yet: platform/posix/Kernel.h and platform/linux/ show what "
                      "a POSIX system has left to write")
endif()
