/*
 * Replays a movie on a newly made machine and fills a certificate from the run. Verify decodes the
 * file against the ROM set and checks a power-on start and the DIP switches against the header. It
 * then loads the movie and runs frame by frame until the frames run out or a hash differs. Along
 * the way it records each game the statistics tracker sees begin and end, then picks the verdict.
 */
#include "machine/verify.h"

#include <algorithm>

#include "machine/machine.h"

namespace zandik::machine {

namespace {

constexpr Fault bad = Fault::Malformed;

// Whether the movie's starting state is the machine m has just been made as.
bool startsAtPowerOn(Machine& m, const movie& mv) {
  std::vector<uint8_t> fresh;
  // Saves the fresh machine and decodes it back into sections; a non-empty return from SaveState
  // is taken as failure.
  if (!m.SaveState(Kind::Player, fresh).empty()) return false;
  const Result<state::Decoded> d = state::Decode(fresh, m.Fingerprint());
  // The counts must match, and each fresh section must appear in the movie's start with the same
  // tag and the same bytes.
  if (!d.Ok() || d.Value().Sections.size() != mv.Start.size()) return false;
  for (const state::View& v : d.Value().Sections) {
    const auto same = [&](const state::Section& s) {
      return s.Tag == v.Tag && std::equal(s.Data.begin(), s.Data.end(), v.Data.begin(), v.Data.end());
    };
    if (std::find_if(mv.Start.begin(), mv.Start.end(), same) == mv.Start.end()) return false;
  }
  return true;
}

gameSeen finished(const stats::Tracker& t, gameSeen g, std::size_t frame, bool ended) {
  g.To = static_cast<uint32_t>(frame);
  g.Ended = ended;
  g.Score = t.Score;
  g.Arrows = t.Game.Arrows;
  g.Wolves = t.Game.Wolves;
  return g;
}

}  // namespace

Result<void> Verify(const assets::ROMs& roms, std::span<const uint8_t> file, certificate& c) {
  c = certificate{};
  c.File = state::SHA256(file);
  c.ROMs = state::FileDigest(roms);
  Result<movie> decoded = DecodeMovie(file, state::Fingerprint(roms), c.ROMs);
  if (!decoded.Ok()) return decoded.Error();
  const movie& mv = decoded.Value();

  Options o;
  o.Rate = mv.Header ? static_cast<int>(mv.Header->Rate) : usualRate;
  o.RewindFrames = 0;
  Machine m(roms, o);
  // The header's switches go in before the comparison, so the fresh save holds them just as a
  // power-on start would.
  if (mv.Header && mv.Header->Begins == Start::PowerOn) {
    m.Board().DSW0 = mv.Header->DSW0;
    m.Board().DSW1 = mv.Header->DSW1;
    if (!startsAtPowerOn(m, mv)) {
      return Error(bad, "the movie says it begins at power-on, but its starting state is not the machine switched on");
    }
  }
  if (Result<void> r = m.PlayMovie(file); !r.Ok()) return r;
  if (mv.Header && (m.Board().DSW0 != mv.Header->DSW0 || m.Board().DSW1 != mv.Header->DSW1)) {
    return Error(bad, "the movie's header and its starting state disagree on the DIP switches");
  }

  c.Header = mv.Header;
  c.Frames = mv.Frames.size();
  c.Hashes = mv.Hashes.size();
  std::vector<float> samples;
  samples.reserve(4096);
  const stats::Tracker& t = m.Tracker();
  bool active = t.Active;
  gameSeen game{.Earlier = active};
  std::size_t f = 0;
  while (f < c.Frames && m.MovieDeparted() == 0) {
    m.RunFrame(samples);
    ++f;
    if (t.Active == active) continue;
    if (t.Active) {
      // From is the count of frames played, so a game first seen after the third frame starts at
      // 3.
      game = gameSeen{.From = static_cast<uint32_t>(f)};
    } else {
      c.Games.push_back(finished(t, game, f, true));
    }
    active = t.Active;
  }
  if (active) c.Games.push_back(finished(t, game, f, false));

  c.Played = f;
  c.Matched = m.MovieMatched();
  c.Departed = m.MovieDeparted();
  // Matched counts hashes in order, so with 3 matched the last match is the frame of Hashes[2].
  if (!mv.Hashes.empty() && c.Matched > 0) c.LastMatch = mv.Hashes[c.Matched - 1].Frame;
  if (!mv.Header) {
    c.Result = Verdict::Unverified;
  } else if (c.Departed != 0 || c.Matched != c.Hashes) {
    c.Result = Verdict::Differs;
  } else {
    c.Result = Verdict::Verified;
  }
  return {};
}

}  // namespace zandik::machine
