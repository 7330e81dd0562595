// The runner's certificate of a verified movie (machine/verify.h), as text for people
// and as JSON for programs. Both hold the same facts and come out the same on every
// platform for the same movie, ROM set and program.
#pragma once

#include <string>
#include <string_view>

#include "machine/verify.h"

namespace zandik::runner {

// Who verified: the program's name, version and source revision.
struct verifier {
  std::string Program, Version, Revision;
};

// name: the movie file's name as shown (no folder, which differs between machines).
std::string CertificateText(const machine::certificate& c, std::string_view name, const verifier& by);
std::string CertificateJSON(const machine::certificate& c, std::string_view name, const verifier& by);
// A movie that could not be verified at all.
std::string RefusalJSON(std::string_view name, std::string_view error);

// 1234567 as "1,234,567".
std::string Grouped(uint64_t v);

}  // namespace zandik::runner
