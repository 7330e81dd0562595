/*
 * Renders a checked movie's certificate as aligned text or as JSON, and a refused movie as a short
 * JSON record. Both renderers read the same machine::certificate. Without a header, the text
 * writes "unknown" or leaves the recording-only lines out, and the JSON sets those keys to null.
 * Small helpers turn digests into hex, counts into comma-grouped numbers with plural nouns, and
 * frame counts into durations.
 */
#include "certificate.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "assets/assets.h"

namespace zandik::runner {

namespace {

using machine::Assist;
using machine::Verdict;

// Two lowercase digits per byte, high nibble first: 0xA5 becomes "a5".
std::string hex(const state::Digest& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::string byte(uint8_t v) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", v);
  return s;
}

// Hours are neither padded nor wrapped at 24: 3,723,004 ms gives 1:02:03.004.
std::string duration(uint64_t ms) {
  char s[48];
  std::snprintf(s, sizeof s, "%llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return s;
}

const char* startName(const machine::certificate& c) {
  if (!c.Header) return "unverified";
  return c.Header->Begins == machine::Start::PowerOn ? "power-on" : "state";
}

const char* assistName(Assist a) {
  switch (a) {
    case Assist::Pause: return "pause";
    case Assist::Advance: return "frame advance";
    case Assist::FastForward: return "fast-forward";
    case Assist::RunAhead: return "run-ahead";
  }
  // Reached only for a value outside the named enumerators, as in verdictName.
  return "?";
}

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Verified: return "VERIFIED";
    case Verdict::Differs: return "DIFFERS";
    case Verdict::Unverified: return "UNVERIFIED";
  }
  return "?";
}

// from 10 and to 20 give "frames 11 to 20"; adding 1ull widens first, so a from at the uint32
// maximum does not wrap to 0.
std::string frames(uint32_t from, uint32_t to) {
  // People count frames from 1: the stretch after `from` played frames is frame from + 1 on.
  return "frames " + Grouped(from + 1ull) + " to " + Grouped(to);
}

// Only n == 1 is singular; otherwise many if given, else one plus "s": counted(0, "arrow") is "0
// arrows", counted(2, "wolf", "wolves") is "2 wolves".
std::string counted(int64_t n, const std::string& one, const std::string& many = "") {
  return Grouped(static_cast<uint64_t>(n)) + " " + (n == 1 ? one : many.empty() ? one + "s" : many);
}

std::string assistText(const machine::assist& a) {
  const std::string updates = counted(a.Updates, "update");
  switch (a.Kind) {
    case Assist::Pause: {
      std::string s = "pause after frame " + Grouped(a.From) + " for " + updates;
      // The end frame is named only when it lies past the start frame.
      if (a.To > a.From) s += ", until frame " + Grouped(a.To);
      return s;
    }
    case Assist::Advance: return "frame advance, " + frames(a.From, a.To);
    case Assist::FastForward: return "fast-forward, " + frames(a.From, a.To) + " in " + updates;
    case Assist::RunAhead:
      // A run-ahead whose To does not pass From is placed after frame From rather than given as a
      // range.
      return "run-ahead " + std::to_string(a.Depth) + ", " +
             (a.To > a.From ? frames(a.From, a.To) : "after frame " + Grouped(a.From)) + " for " + updates;
  }
  return "?";
}


// Example: score 1200, from frame 40, over at 900, 3 arrows, 1 wolf gives "score 1,200 (from frame
// 40, over at frame 900; 3 arrows, 1 wolf)".
std::string gameText(const machine::gameSeen& g) {
  std::string s = "score " + Grouped(static_cast<uint64_t>(g.Score)) + " (";
  s += g.Earlier ? "under way at the start" : "from frame " + Grouped(g.From);
  s += g.Ended ? ", over at frame " + Grouped(g.To) : ", still on at frame " + Grouped(g.To);
  s += "; " + counted(g.Arrows, "arrow") + ", " + counted(g.Wolves, "wolf", "wolves") + ")";
  return s;
}

std::string resultText(const machine::certificate& c) {
  switch (c.Result) {
    case Verdict::Verified: return "VERIFIED";
    case Verdict::Unverified: return "UNVERIFIED: the movie holds no hashes to check its replay against";
    case Verdict::Differs: {
      std::string s = "DIFFERS: the machine after frame " + Grouped(c.Departed) + " is not the one recorded";
      // A LastMatch of 0 is read as no earlier hash having matched.
      s += c.LastMatch > 0 ? " (after frame " + Grouped(c.LastMatch) + " it was)" : " (no earlier hash matched)";
      return s;
    }
  }
  return "?";
}

// ordered_json keeps insertion order, so the keys come out as program, version, revision.
nlohmann::ordered_json program(std::string_view name, std::string_view version, std::string_view revision) {
  nlohmann::ordered_json j;
  j["program"] = name;
  j["version"] = version;
  j["revision"] = revision;
  return j;
}

}  // namespace

// A comma goes before each digit that has a multiple of three digits after it: 1234567 gets commas
// before its second and fifth digits, "1,234,567".
std::string Grouped(uint64_t v) {
  std::string digits = std::to_string(v), s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

std::string CertificateText(const machine::certificate& c, std::string_view name, const verifier& by) {
  std::string out = "Zandik run certificate\n";
  // Labels are padded to 16 columns so values line up; "DIP switches" (12 characters) gets four
  // spaces, and a label of 16 or more gets one.
  auto line = [&out](std::string_view label, const std::string& value) {
    out += label;
    out.append(label.size() < 16 ? 16 - label.size() : 1, ' ');
    out += value;
    out += '\n';
  };
  line("movie", std::string(name));
  line("sha-256", hex(c.File));
  line("start", c.Header ? startName(c) : "unverified (no header: the movie was made before version 0.2)");
  line("frames", Grouped(c.Frames) + " (" + duration(machine::DurationMs(c.Frames)) + " of the board's time)");
  // h is null without a header; every header field below is read only behind that check.
  const machine::movieHeader* h = c.Header ? &*c.Header : nullptr;
  if (h != nullptr) {
    std::string rec = h->Program + " " + h->Version + " (revision " + (h->Revision.empty() ? "unknown" : h->Revision) + ")";
    line("recorded by", rec);
  } else {
    line("recorded by", "unknown");
  }
  line("verified by", by.Program + " " + by.Version + " (revision " + (by.Revision.empty() ? "unknown" : by.Revision) +
                          ")");
  if (h != nullptr) {
    line("sound rate", Grouped(h->Rate) + " samples a second");
    line("DIP switches", "DSW0 " + byte(h->DSW0) + ", DSW1 " + byte(h->DSW1));
    // Any view other than 1 is written as landscape.
    line("view", std::string(h->View == 1 ? "classic" : "landscape") + ", ZANDIK+ " + (h->Plus ? "on" : "off"));
  }
  // c.ROMs is paired with assets::ROMTable by index, so it must follow that table's order and be
  // no longer than it.
  for (std::size_t i = 0; i < c.ROMs.size(); ++i) {
    line("ROM " + std::string(assets::ROMTable[i].Name), hex(c.ROMs[i]));
  }
  if (h != nullptr) {
    if (h->Assists.empty()) line("assists", "none");
    for (const machine::assist& a : h->Assists) line("assist", assistText(a));
  }
  if (c.Games.empty()) line("games", "none");
  for (std::size_t i = 0; i < c.Games.size(); ++i) line("game " + std::to_string(i + 1), gameText(c.Games[i]));
  line("hashes", c.Hashes == 0 ? "none" : Grouped(c.Matched) + " of " + Grouped(c.Hashes) + " match");
  line("result", resultText(c));
  return out;
}

// Keys come out in the order set here. Without a header, recorded_by, rate, dips, view, plus and
// assists are null; with a header and no assists, assists is an empty array.
std::string CertificateJSON(const machine::certificate& c, std::string_view name, const verifier& by) {
  nlohmann::ordered_json j;
  j["movie"] = name;
  j["sha256"] = hex(c.File);
  j["start"] = startName(c);
  j["frames"] = c.Frames;
  j["duration_ms"] = machine::DurationMs(c.Frames);
  const machine::movieHeader* h = c.Header ? &*c.Header : nullptr;
  j["recorded_by"] = h != nullptr ? program(h->Program, h->Version, h->Revision) : nlohmann::ordered_json();
  j["verified_by"] = program(by.Program, by.Version, by.Revision);
  j["rate"] = h != nullptr ? nlohmann::ordered_json(h->Rate) : nlohmann::ordered_json();
  j["dips"] = h != nullptr ? nlohmann::ordered_json::array({h->DSW0, h->DSW1}) : nlohmann::ordered_json();
  j["view"] = h != nullptr ? nlohmann::ordered_json(h->View == 1 ? "classic" : "landscape") : nlohmann::ordered_json();
  j["plus"] = h != nullptr ? nlohmann::ordered_json(h->Plus) : nlohmann::ordered_json();
  nlohmann::ordered_json roms = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < c.ROMs.size(); ++i) {
    roms.push_back({{"file", assets::ROMTable[i].Name}, {"sha256", hex(c.ROMs[i])}});
  }
  j["roms"] = roms;
  nlohmann::ordered_json log = nlohmann::ordered_json::array();
  if (h != nullptr) {
    for (const machine::assist& a : h->Assists) {
      nlohmann::ordered_json e;
      e["kind"] = assistName(a.Kind);
      // depth appears only on run-ahead entries.
      if (a.Kind == Assist::RunAhead) e["depth"] = a.Depth;
      e["from"] = a.From;
      e["to"] = a.To;
      e["updates"] = a.Updates;
      log.push_back(e);
    }
  }
  j["assists"] = h != nullptr ? log : nlohmann::ordered_json();
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  for (const machine::gameSeen& g : c.Games) {
    nlohmann::ordered_json e;
    e["score"] = g.Score;
    e["from"] = g.From;
    e["to"] = g.To;
    e["over"] = g.Ended;
    e["under_way_at_start"] = g.Earlier;
    e["arrows"] = g.Arrows;
    e["wolves"] = g.Wolves;
    games.push_back(e);
  }
  j["games"] = games;
  j["hashes"] = c.Hashes;
  j["matched"] = c.Matched;
  j["result"] = verdictName(c.Result);
  // Both keys hold numbers only for a DIFFERS verdict and are null otherwise; unlike the text, a
  // last_match of 0 is written as 0.
  j["differs_after_frame"] = c.Result == Verdict::Differs ? nlohmann::ordered_json(c.Departed) : nlohmann::ordered_json();
  j["last_match"] = c.Result == Verdict::Differs ? nlohmann::ordered_json(c.LastMatch) : nlohmann::ordered_json();
  // One space of indent per level, non-ASCII text kept as is, invalid UTF-8 such as in a movie
  // name replaced instead of throwing, and a closing newline.
  return j.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Same layout as CertificateJSON, holding only the movie name, REFUSED and the error text.
std::string RefusalJSON(std::string_view name, std::string_view error) {
  nlohmann::ordered_json j;
  j["movie"] = name;
  j["result"] = "REFUSED";
  j["error"] = error;
  return j.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace zandik::runner
