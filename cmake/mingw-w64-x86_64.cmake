# Cross-compiling the Windows DLL with mingw-w64's posix-thread compilers (Debian's
# g++-mingw-w64-x86-64-posix). Programs built for Windows run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vireo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vireo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vireo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vireo_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_vireo_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
