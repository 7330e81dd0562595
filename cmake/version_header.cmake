# Writes version/build_info.h (cmake -P, from cmake/version.cmake). The file is rewritten
# only when its text changes, so an unchanged revision recompiles nothing.
if(REVISION STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(REVISION "")
    elseif(NOT REVISION STREQUAL "")
      # Local changes on top of the revision are worth saying: the build is not that
      # revision's.
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} diff-index --quiet HEAD --
                      RESULT_VARIABLE dirty OUTPUT_QUIET ERROR_QUIET)
      if(dirty EQUAL 1)
        string(APPEND REVISION "-modified")
      endif()
    endif()
  endif()
endif()

set(text "// Generated at build time by cmake/version_header.cmake; do not edit.
#pragma once

#include <string_view>

namespace zandik::version {

// The project version of CMakeLists.txt.
inline constexpr std::string_view Number = \"${VERSION}\";
// The source revision the build was made from; empty when it was not known.
inline constexpr std::string_view Revision = \"${REVISION}\";

}  // namespace zandik::version
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
