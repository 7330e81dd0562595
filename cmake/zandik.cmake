# Shared build settings and helpers for every Zandik target.

add_library(zandik_options INTERFACE)
target_compile_options(zandik_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(ZANDIK_WERROR)
  target_compile_options(zandik_options INTERFACE -Werror)
endif()
if(ZANDIK_SANITIZE)
  target_compile_options(zandik_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zandik_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZANDIK_TSAN)
  target_compile_options(zandik_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zandik_options INTERFACE -fsanitize=thread)
endif()

# zandik_library(<name> [SOURCES ...] [DEPS ...])
# A library zandik_<name> of the src/ folder it is made in: one per module, named after
# it, and a few beside it (zandik_png in image, zandik_cabinet_logic in cabinet); without
# SOURCES a header-only one. Headers are included as "<module>/<file>.h". DEPS names
# every library whose headers the sources include, each module explicitly
# (tests/modules checks this against the module order, ZANDIK_MODULES).
function(zandik_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(zandik_${name} STATIC ${A_SOURCES})
    target_include_directories(zandik_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zandik_${name} PUBLIC zandik_options ${A_DEPS})
  else()
    add_library(zandik_${name} INTERFACE)
    target_include_directories(zandik_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zandik_${name} INTERFACE zandik_options ${A_DEPS})
  endif()
  zandik_module_library(zandik_${name})
endfunction()

# zandik_module_library(<target>): counts a library made elsewhere as one of the module
# whose src/ folder calls this; every library belongs to the module of its folder.
function(zandik_module_library target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" module "${folder}")
  if(NOT module IN_LIST ZANDIK_MODULES)
    message(FATAL_ERROR "${target} belongs to src/${folder}, which is no module of ZANDIK_MODULES")
  endif()
  set_property(TARGET ${target} PROPERTY ZANDIK_MODULE ${module})
  set_property(GLOBAL APPEND PROPERTY ZANDIK_LIBRARIES ${target})
endfunction()

# zandik_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [COST n] [TIMEOUT seconds])
# One GoogleTest executable; every test case becomes its own ctest entry. A COST makes
# ctest start long tests first, so that they overlap the many short ones. A TIMEOUT (in
# seconds) bounds each test case, so that a fault that sends a pixel loop round for
# minutes fails at the bound instead of holding up the whole run.
function(zandik_test name)
  cmake_parse_arguments(A "" "COST;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ZANDIK_WITH_TESTS)
    return()
  endif()
  # Tests that are POSIX by nature stay out of Windows builds (cmake/windows.cmake).
  set(skip OFF)
  if(WIN32)
    if(ZANDIK_POSIX_ONLY_SOURCES)
      list(FILTER A_SOURCES EXCLUDE REGEX "${ZANDIK_POSIX_ONLY_SOURCES}")
    endif()
    if(name IN_LIST ZANDIK_POSIX_ONLY_TESTS)
      set(skip ON)
    endif()
  endif()
  if(skip)
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
    target_link_libraries(${name} PRIVATE zandik_options GTest::gtest GTest::gtest_main ${A_DEPS})
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE zandik_options GTest::gtest GTest::gtest_main ${A_DEPS})
  target_compile_definitions(${name} PRIVATE
    ZANDIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZANDIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # Under Wine every program start costs most of a second: the whole program is one
    # ctest entry there (its output names any failing case), run through the emulator.
    add_test(NAME ${name} COMMAND ${name})
    if(A_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
    endif()
    if(A_COST)
      set_tests_properties(${name} PROPERTIES COST ${A_COST})
    endif()
    return()
  endif()
  set(props)
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  if(A_COST)
    list(APPEND props COST ${A_COST})
  endif()
  if(A_TIMEOUT)
    list(APPEND props TIMEOUT ${A_TIMEOUT})
  endif()
  if(props)
    list(PREPEND props PROPERTIES)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 ${props})
endfunction()

# Fuzzing builds instrument every library for coverage and run under the address and
# undefined-behaviour checkers; the fuzz targets add libFuzzer's own main at link time.
if(ZANDIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZANDIK_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  target_compile_options(zandik_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g)
  target_link_options(zandik_options INTERFACE -fsanitize=address,undefined)
endif()
