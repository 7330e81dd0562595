// Errors as values: one shape for every module.
//
// A function that can fail returns a Result<T>, which holds either its value or an
// Error; one that has nothing to return on success returns a Result<void>. An Error
// has a kind, for the few places that act differently on different failures (a state
// for other ROMs gets its own toast, an incomplete ROM set its own window), and a text
// for people, complete as it stands. Nothing in the core throws.
//
// These are the vocabulary of the whole program, so they live in namespace zandik
// itself and in a module of their own below every other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zandik {

enum class Fault : uint8_t {
  Failed,   // nothing more specific: the text says it all
  Missing,  // files that should be there are not; Error::Names lists them
  // A state or movie file refused, by the first check it failed:
  Magic,      // not a state file
  Version,    // written by a newer program (or version 0)
  Truncated,  // shorter than its header says
  Oversized,  // longer than its header says
  Checksum,   // bytes changed since it was written
  OtherROMs,  // made with another ROM set
  Malformed,  // a header, section or value that cannot be right
};

struct Error {
  Fault Kind = Fault::Failed;
  std::string Text;
  std::vector<std::string> Names;  // for Missing: what is missing, in order

  Error() = default;
  explicit Error(std::string text) : Text(std::move(text)) {}
  Error(Fault kind, std::string text, std::vector<std::string> names = {})
      : Kind(kind), Text(std::move(text)), Names(std::move(names)) {}
};

// The same error with "<context>: " before its text.
inline Error Within(std::string_view context, Error e) {
  e.Text.insert(0, std::string(context) + ": ");
  return e;
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(zandik::Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool Ok() const { return v_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  T& Value() { return std::get<0>(v_); }
  const T& Value() const { return std::get<0>(v_); }
  const zandik::Error& Error() const { return std::get<1>(v_); }

 private:
  std::variant<T, zandik::Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(zandik::Error e) : err_(std::move(e)), failed_(true) {}

  bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  const zandik::Error& Error() const { return err_; }

 private:
  zandik::Error err_;
  bool failed_ = false;
};

}  // namespace zandik
