# The program's version, in one place: the project version of the top CMakeLists.txt
# and the source revision, read from git every time something is built, so that a
# rebuild after a commit names the new revision without configuring again. A tree that
# is not a git checkout (a source package, an unpacked archive) names no revision
# unless ZANDIK_REVISION gives one.
#
# zandik_version: an interface library whose users include "version/version.h".

set(ZANDIK_REVISION "" CACHE STRING
    "Source revision to report; empty: asked of git at build time")

set(zandik_version_dir ${CMAKE_BINARY_DIR}/generated)
add_custom_target(zandik_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DREVISION=${ZANDIK_REVISION} -DOUT=${zandik_version_dir}/version/build_info.h
          -P ${CMAKE_SOURCE_DIR}/cmake/version_header.cmake
  BYPRODUCTS ${zandik_version_dir}/version/build_info.h
  COMMENT "" VERBATIM)
add_library(zandik_version INTERFACE)
target_include_directories(zandik_version INTERFACE ${CMAKE_SOURCE_DIR}/src ${zandik_version_dir})
add_dependencies(zandik_version zandik_version_header)
