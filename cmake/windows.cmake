# The Windows build's additions: a window program without a console, the player's zip
# (zandik.exe, the bundled cartridge as zandik.zip beside it, README.txt), the checks
# that only make sense for a Windows executable, and the tests that stay out.

# Static archives only: an import library would make the program need a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Tests that are POSIX by nature are built by nothing and run by nobody here; every
# other test program is cross-built and run under Wine by ctest:
#   smoke_test, sdl_test   start a private X server and the program as child processes
#                          through fork and exec (the Windows program gets the same
#                          checks from tests/windows/e2e.sh under Wine);
#   soak_test              an hour of emulated play whose memory check reads the GNU C
#                          library's heap accounting (mallinfo2); the same code runs
#                          here, proven by every other suite and the runner comparison;
#   runner_soak_test       the runner as a child process through fork and exec, under
#                          resource limits, for an hour of play; the runner's
#                          byte-for-byte comparison below covers what could differ.
set(ZANDIK_POSIX_ONLY_TESTS smoke_test sdl_test soak_test runner_soak_test)
# Single cases that are POSIX by nature skip themselves on Windows and say why: file
# modes, the XDG rules, a folder without write permission, and the failing disks of
# tests/support/bad_disk.h (a RAM disk in a private mount namespace filled up or made
# read-only, file size limits, a child killed mid-save, all through fork). The Windows
# counterpart, a replacement that fails and keeps the old file, is in tests/windows.
# Single sources could be left out here too (a regular expression); none is.
set(ZANDIK_POSIX_ONLY_SOURCES "")

function(zandik_windows_package)
if(ZANDIK_APP)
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

if(ZANDIK_WITH_TESTS)
  # The private X server of smoke_test and sdl_test: only they use it.
  set_target_properties(zandik_test_xserver PROPERTIES EXCLUDE_FROM_ALL ON)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
endfunction()
