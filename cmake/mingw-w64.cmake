# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain, posix-threads
# variant (std::thread and std::mutex need it). The libraries Debian does not ship for
# mingw are built by scripts/setup-windows into ZANDIK_WINDOWS_DEPS; everything links
# statically, so zandik.exe needs no DLL beyond those Windows itself ships.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DZANDIK_WINDOWS_DEPS=build-windows/deps/prefix
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZANDIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZANDIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANDIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANDIK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ZANDIK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZANDIK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Try-compiles run with the same folders as the build.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZANDIK_WINDOWS_DEPS)
if(NOT ZANDIK_WINDOWS_DEPS AND DEFINED ENV{ZANDIK_WINDOWS_DEPS})
  set(ZANDIK_WINDOWS_DEPS $ENV{ZANDIK_WINDOWS_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ZANDIK_MINGW_TRIPLE})
if(ZANDIK_WINDOWS_DEPS)
  get_filename_component(ZANDIK_WINDOWS_DEPS "${ZANDIK_WINDOWS_DEPS}" ABSOLUTE)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ZANDIK_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZANDIK_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: an import library would make the program need a DLL. (The
# platform files set the suffixes again after this file; cmake/windows.cmake repeats it.)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

# The C and C++ runtimes and winpthreads go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Cross-built programs (tests, build-time tools) run under Wine, in the build's own
# scratch prefix.
if(ZANDIK_WINDOWS_DEPS)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run --build ${ZANDIK_WINDOWS_DEPS}/../..)
endif()
