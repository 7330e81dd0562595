// What a build of Zandik calls itself: the project version and the source revision
// it was built from (version/build_info.h is written at build time).
#pragma once

#include <string>
#include <string_view>

#include "version/build_info.h"

namespace zandik::version {

// "zandik 0.1 (revision 0123456789ab)", or "(revision unknown: ...)" for a build
// made outside a git checkout without a revision given.
inline std::string Line(std::string_view program) {
  std::string s(program);
  s += ' ';
  s += Number;
  if (Revision.empty()) {
    s += " (revision unknown: built outside a git checkout)";
  } else {
    s += " (revision ";
    s += Revision;
    s += ')';
  }
  return s;
}

}  // namespace zandik::version
