/*
 * Turns the text of a runner script into a list of commands sorted by update number. ParseScript
 * cuts the text into lines, drops everything after '#', skips lines with no words and passes each
 * other line to parseLine. parseLine splits the line into words, reads the update number, finds
 * the verb in verbNames, checks the word count against arity and reads the verb's own words into
 * the Command. The first bad line ends parsing with an error and no commands.
 */
#include "script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <initializer_list>
#include <utility>

#include "platform/names.h"

namespace zandik::runner {
namespace {

using platform::Key;
using platform::PadAxis;
using platform::PadButton;
using Verb = Command::Verb;

// Script verbs by name; lookup compares exactly, so names are case-sensitive.
constexpr std::pair<std::string_view, Verb> verbNames[] = {
    {"key", Verb::Key},         {"down", Verb::Down},       {"up", Verb::Up},       {"pad", Verb::Pad},
    {"paddown", Verb::PadDown}, {"padup", Verb::PadUp},     {"axis", Verb::Axis},   {"pointer", Verb::Pointer},
    {"click", Verb::Click},     {"mousedown", Verb::MouseDown}, {"mouseup", Verb::MouseUp},
    {"touch", Verb::Touch},     {"shot", Verb::Shot},
};

template <class T, size_t N>
std::optional<T> lookup(const std::pair<std::string_view, T> (&table)[N], std::string_view name) {
  for (const auto& [n, v] : table) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// Joins the pieces of a message; appending keeps clear of a false -Wrestrict alarm
// that chained string additions raise in some compilers.
std::string msg(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// Runs of spaces, tabs and carriage returns separate words and never yield empty ones: "  120\tkey
// 5\r" gives "120", "key", "5". The views point into line's text.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') j++;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The whole word must be a number: "12x" fails because parsing stops before the end.
template <class T>
bool number(std::string_view w, T& out) {
#if !defined(__cpp_lib_to_chars)
  // A standard library without from_chars for floating point (the WebAssembly
  // toolchain's): strtod, held to the numbers from_chars takes (no leading space or
  // plus sign, no hexadecimal).
  if constexpr (std::is_floating_point_v<T>) {
    if (w.empty() || w[0] == '+' || w[0] == ' ' || w[0] == '\t' || w.find_first_of("xX") != std::string_view::npos) {
      return false;
    }
    const std::string s(w);
    char* e = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &e);
    // Rejects trailing characters left unread by strtod and values out of double's range.
    if (e != s.c_str() + s.size() || errno == ERANGE) return false;
    out = static_cast<T>(v);
    return true;
  } else
#endif
  {
    const char* end = w.data() + w.size();
    auto [p, ec] = std::from_chars(w.data(), end, out);
    return ec == std::errc() && p == end;
  }
}

// How many words follow each verb.
size_t arity(Verb v) {
  // Key, pad-button and shot verbs fall to the default and take one word.
  switch (v) {
    case Verb::Click:
    case Verb::MouseDown:
    case Verb::MouseUp:
      return 0;
    case Verb::Axis:
    case Verb::Pointer:
    case Verb::Touch:
      return 2;
    default:
      return 1;
  }
}

// Returns "" on success, otherwise a message without the line number. The caller guarantees at
// least one word. Only the fields the verb uses are set; the rest keep their defaults.
std::string parseLine(std::string_view line, Command& c) {
  const auto w = words(line);
  // A negative update such as "-3" reads as a number but is refused here.
  if (!number(w[0], c.At) || c.At < 0) return msg({"expected an update number, not \"", w[0], "\""});
  if (w.size() < 2) return "a command is missing after the update number";
  const auto verb = lookup(verbNames, w[1]);
  if (!verb) return msg({"unknown command \"", w[1], "\""});
  c.What = *verb;
  // The count is exact: "120 key" and "120 key 5 6" both fail, and axis needs four words.
  if (w.size() != 2 + arity(c.What)) {
    return msg({"\"", w[1], "\" takes ", std::to_string(arity(c.What)), " word(s)"});
  }
  switch (c.What) {
    case Verb::Key:
    case Verb::Down:
    case Verb::Up: {
      const auto k = KeyNamed(w[2]);
      if (!k) return msg({"unknown key \"", w[2], "\""});
      c.K = *k;
      break;
    }
    case Verb::Pad:
    case Verb::PadDown:
    case Verb::PadUp: {
      const auto b = PadButtonNamed(w[2]);
      if (!b) return msg({"unknown pad button \"", w[2], "\""});
      c.B = *b;
      break;
    }
    case Verb::Axis: {
      if (w[2] == "lx") {
        c.A = PadAxis::LeftX;
      } else if (w[2] == "ly") {
        c.A = PadAxis::LeftY;
      } else {
        return msg({"unknown axis \"", w[2], "\" (lx or ly)"});
      }
      // isfinite turns away "inf" and "nan", which parse as numbers; the range includes -1 and 1.
      if (!number(w[3], c.Value) || !std::isfinite(c.Value) || c.Value < -1 || c.Value > 1) {
        return "an axis value runs from -1 to 1";
      }
      break;
    }
    case Verb::Pointer:
    case Verb::Touch:
      // X and Y are ints, so "40.5" fails.
      if (!number(w[2], c.X) || !number(w[3], c.Y)) return "expected a window position x y";
      break;
    case Verb::Shot:
      // Copied, since the words view the caller's text.
      c.Path = std::string(w[2]);
      break;
    default:
      break;
  }
  return {};
}

}  // namespace

std::optional<Key> KeyNamed(std::string_view name) { return platform::KeyNamed(name); }
std::optional<PadButton> PadButtonNamed(std::string_view name) { return platform::PadButtonNamed(name); }

Parsed ParseScript(std::string_view text) {
  Parsed r;
  int lineNo = 0;
  while (!text.empty()) {
    lineNo++;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without '\n' gets npos: the line takes the rest and the text becomes empty.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    line = line.substr(0, line.find('#'));
    // Blank and comment-only lines still count toward lineNo, so errors name the line in the file.
    if (words(line).empty()) continue;
    Command c;
    if (std::string err = parseLine(line, c); !err.empty()) {
      r.Error = msg({"line ", std::to_string(lineNo), ": ", err});
      // The caller gets either a whole script or none of it.
      r.S.Commands.clear();
      return r;
    }
    r.S.Commands.push_back(std::move(c));
  }
  // Stable, so file order survives within an update: "200 pad start", "100 key 5", "200 axis lx
  // -1" become key, pad, axis.
  std::stable_sort(r.S.Commands.begin(), r.S.Commands.end(),
                   [](const Command& a, const Command& b) { return a.At < b.At; });
  return r;
}

}  // namespace zandik::runner
