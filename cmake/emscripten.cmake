# Build for WebAssembly with Debian's emscripten. The libraries emscripten's own ports
# would download are built by scripts/setup-web into ZANDIK_WEB_DEPS; everything links
# statically into one .wasm per program. Programs for Node (the headless runner, the
# cartridge tool) run with node as the cross-compiling emulator.
#
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake \
#         -DZANDIK_WEB_DEPS=build-web/deps/prefix
#
# emscripten's tools need NODE_PATH to reach Debian's node modules (scripts/web-env.sh).
if(NOT DEFINED ENV{NODE_PATH} OR NOT "$ENV{NODE_PATH}" MATCHES "/usr/share/nodejs")
  set(ENV{NODE_PATH} "/usr/share/nodejs:$ENV{NODE_PATH}")
endif()

# emscripten 3.1.6 loads a program's .wasm under Node with fetch when Node has one,
# which cannot read local files; without it, it reads the file.
find_program(ZANDIK_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZANDIK_NODE};--no-experimental-fetch" CACHE STRING
    "How programs built here run on the build machine")

set(ZANDIK_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "The emscripten installation")
include(${ZANDIK_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZANDIK_WEB_DEPS)
if(NOT ZANDIK_WEB_DEPS AND DEFINED ENV{ZANDIK_WEB_DEPS})
  set(ZANDIK_WEB_DEPS $ENV{ZANDIK_WEB_DEPS})
endif()
if(ZANDIK_WEB_DEPS)
  get_filename_component(ZANDIK_WEB_DEPS "${ZANDIK_WEB_DEPS}" ABSOLUTE)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ZANDIK_WEB_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZANDIK_WEB_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Sources are compiled by emcc's own clang with the flags emcc gives it (the same
# objects), without emcc's start-up for each; emcc links.
if(NOT ZANDIK_EM_FLAGS_FILE)
  execute_process(COMMAND ${CMAKE_C_COMPILER} --cflags OUTPUT_VARIABLE _em_flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _em_rc)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${ZANDIK_EMSCRIPTEN_ROOT}/em-config.py LLVM_ROOT OUTPUT_VARIABLE _em_llvm
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${ZANDIK_EMSCRIPTEN_ROOT}/em-config.py CLANG_ADD_VERSION OUTPUT_VARIABLE _em_ver
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_em_rc EQUAL 0 AND EXISTS "${_em_llvm}/clang-${_em_ver}" AND EXISTS "${_em_llvm}/clang++-${_em_ver}")
    set(ZANDIK_EM_FLAGS_FILE ${CMAKE_BINARY_DIR}/emcc-flags.txt CACHE INTERNAL "")
    set(ZANDIK_EM_CLANG "${_em_llvm}/clang-${_em_ver}" CACHE INTERNAL "")
    set(ZANDIK_EM_CLANGXX "${_em_llvm}/clang++-${_em_ver}" CACHE INTERNAL "")
    file(WRITE ${ZANDIK_EM_FLAGS_FILE} "${_em_flags}\n")
  endif()
endif()
if(ZANDIK_EM_FLAGS_FILE AND EXISTS ${ZANDIK_EM_FLAGS_FILE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../scripts/em-compile ${ZANDIK_EM_CLANG}
      ${ZANDIK_EM_FLAGS_FILE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../scripts/em-compile ${ZANDIK_EM_CLANGXX}
      ${ZANDIK_EM_FLAGS_FILE})
endif()
