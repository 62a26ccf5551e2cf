# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threading
# variant: the win32 one has no std::mutex/std::thread with GCC 12).
# Executables built here run on Linux through Wine (CMAKE_CROSSCOMPILING_EMULATOR),
# which is how ctest runs the Windows tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVR_MINGW_TRIPLE x86_64-w64-mingw32)
set(KVR_MINGW_SYSROOT /usr/${KVR_MINGW_TRIPLE})

set(CMAKE_C_COMPILER ${KVR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVR_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KVR_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${KVR_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

# Libraries and headers come from the mingw sysroot only (plus folders the
# project adds to CMAKE_FIND_ROOT_PATH, such as the cross-built SDL); build
# tools are the host's.
set(CMAKE_FIND_ROOT_PATH ${KVR_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must never report a Linux package.
set(PKG_CONFIG_EXECUTABLE ${KVR_MINGW_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the mingw sysroot")
set(ENV{PKG_CONFIG_LIBDIR} "${KVR_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Wine runs the Windows programs of the build (tests, test discovery).
find_program(KVR_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KVR_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVR_WINE64})
endif()
