# The Windows build's additions: a window program without a console, the player's zip
# (zandik.exe, the bundled cartridge as zandik.zip beside it, README.txt), the checks
# that only make sense for a Windows executable, and the tests that stay out.

# Static archives only: an import library would make the program need a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Tests that are POSIX by nature are built by nothing and run by nobody here:
#   smoke_test, sdl_test   start a private X server and the program as child processes
#                          through fork and exec (the Windows program gets the same
#                          checks from tests/windows/e2e.sh under Wine);
#   soak_test, runner_soak_test
#                          an hour of emulated play each, already proven on Linux, where
#                          the same code runs; the runner's byte-for-byte comparison
#                          below covers what could differ;
#   persist_test           POSIX file modes and a read-only folder for the failure case
#                          (tests/windows/paths_test.cpp has the Windows counterparts);
#   stats_test             POSIX file modes, mkdtemp, and disks that fail through mount
#                          namespaces and resource limits.
set(ZANDIK_POSIX_ONLY_TESTS smoke_test sdl_test soak_test runner_soak_test persist_test stats_test)
# Single sources of other test programs, for the same reasons: the XDG and HOME
# configuration rules with setenv, file modes, and failing disks.
set(ZANDIK_POSIX_ONLY_SOURCES "/(settings_test|settings_disk_test)\\.cpp$")

function(zandik_windows_package)
if(TARGET zandik)
  # A double-clicked program opens its window without a console window behind it.
  set_target_properties(zandik PROPERTIES WIN32_EXECUTABLE ON)
  target_link_libraries(zandik PRIVATE shell32)

  set(pkg ${CMAKE_BINARY_DIR}/package)
  set(zip ${CMAKE_BINARY_DIR}/zandik-windows.zip)
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${pkg}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zandik> ${pkg}/zandik.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/cartridge/zandik.zip ${pkg}/zandik.zip
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/dist/windows/README.txt ${pkg}/README.txt
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E chdir ${pkg} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
            zandik.exe zandik.zip README.txt
    DEPENDS zandik cartridge ${CMAKE_BINARY_DIR}/cartridge/zandik.zip ${CMAKE_SOURCE_DIR}/dist/windows/README.txt
    COMMENT "Packing zandik-windows.zip"
    VERBATIM)
  add_custom_target(windows_package ALL DEPENDS ${zip})
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/windows/CMakeLists.txt)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
endfunction()
