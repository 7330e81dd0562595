// Movies that say what they are and replays that prove it: the header and the hashes a
// recording writes, the assist log, the end hash whatever follows the last frame, and
// Verify's verdicts and refusals.
#include "machine/verify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "state/bytes.h"

namespace zandik::machine {
namespace {

using Bytes = std::vector<uint8_t>;

// A main program whose "game" runs while fire is held: it copies the fire bit into
// the playing byte, adds it up in 0x8810 (so that every frame of fire leaves a trace)
// and counts the score's low byte up.
//   0000 LD A,(0xA0A0); CPL; RRA x4; AND 1; LD (0x8806),A
//   000D LD HL,0x8810; ADD A,(HL); LD (HL),A; LD HL,0x88A4; INC (HL); JR 0000
assets::ROMs fireGameROMs() {
  assets::ROMs r;
  const uint8_t prog[] = {0x3A, 0xA0, 0xA0, 0x2F, 0x1F, 0x1F, 0x1F, 0x1F, 0xE6, 0x01, 0x32, 0x06,
                          0x88, 0x21, 0x10, 0x88, 0x86, 0x77, 0x21, 0xA4, 0x88, 0x34, 0x18, 0xE8};
  std::copy(std::begin(prog), std::end(prog), r.Main.begin());
  r.Sound[5] = 0x76;  // the sound processor halts; its chips keep sounding
  return r;
}

recording who(Start s) {
  return {.Begins = s, .Program = "zandik-test", .Version = "9.9", .Revision = "0123456789ab", .View = 1, .Plus = true};
}

class VerifyTest : public ::testing::Test {
 protected:
  VerifyTest() : roms(fireGameROMs()), m(std::make_unique<Machine>(roms, Options{.RewindFrames = 0})) {}

  // Frames with fire held over [from, to) of the frames this machine has recorded.
  void play(int n, int fireFrom = -1, int fireTo = -1) {
    for (int i = 0; i < n; i++) {
      const int f = static_cast<int>(recorded++);
      m->Input({.Fire = f >= fireFrom && f < fireTo});
      m->RunFrame(samples);
    }
  }
  certificate verify(const Bytes& file, const assets::ROMs* set = nullptr) {
    certificate c;
    const Result<void> r = Verify(set ? *set : roms, file, c);
    EXPECT_TRUE(r.Ok()) << r.Error().Text;
    return c;
  }
  movie decode(const Bytes& file) {
    Result<movie> mv = DecodeMovie(file, m->Fingerprint(), m->FileDigests());
    EXPECT_TRUE(mv.Ok()) << mv.Error().Text;
    return mv.Ok() ? mv.Value() : movie{};
  }
  Bytes encode(const movie& mv) { return EncodeMovie(m->Fingerprint(), mv); }

  // Two games from power-on with DIP banks of their own, a reset and a switch flipped
  // on the way, 200 frames.
  Bytes twoGames() {
    m->Board().DSW0 = 0x12;
    m->Board().DSW1 = 0x34;
    play(7, 0, 5);  // whatever came before the recording
    EXPECT_TRUE(m->StartRecording(who(Start::PowerOn)));
    recorded = 0;
    play(100, 30, 90);
    firstScore = m->Tracker().Score;
    m->Reset();
    m->Board().DSW1 = 0x35;
    play(100, 130, 168);
    secondScore = m->Tracker().Score;
    return m->StopRecording();
  }

  assets::ROMs roms;
  std::unique_ptr<Machine> m;
  std::vector<float> samples;
  std::size_t recorded = 0;
  int64_t firstScore = -1, secondScore = -1;  // the tracker's, as each game of twoGames ended
};

TEST_F(VerifyTest, ARecordingFromPowerOnVerifiesWithItsHeaderHashesAndGames) {
  const Bytes file = twoGames();
  const movie mv = decode(file);
  ASSERT_TRUE(mv.Header);
  const movieHeader& h = *mv.Header;
  EXPECT_EQ(h.Begins, Start::PowerOn);
  EXPECT_EQ(h.Program, "zandik-test");
  EXPECT_EQ(h.Version, "9.9");
  EXPECT_EQ(h.Revision, "0123456789ab");
  EXPECT_EQ(h.Rate, 48000u);
  EXPECT_EQ(h.DSW0, 0x12);
  EXPECT_EQ(h.DSW1, 0x34) << "the banks as the recording began";
  EXPECT_EQ(h.View, 1);
  EXPECT_TRUE(h.Plus);
  EXPECT_EQ(h.ROMs, m->FileDigests());
  std::vector<uint32_t> places;
  for (const checkpoint& c : mv.Hashes) places.push_back(c.Frame);
  EXPECT_EQ(places, (std::vector<uint32_t>{60, 120, 180, 200}));

  const certificate c = verify(file);
  EXPECT_EQ(c.Result, Verdict::Verified);
  EXPECT_EQ(c.Frames, 200u);
  EXPECT_EQ(c.Played, 200u);
  EXPECT_EQ(c.Matched, 4u);
  EXPECT_EQ(c.File, state::SHA256(file));
  ASSERT_EQ(c.Games.size(), 2u);
  // Fire is read during the frame it is held in: the tracker sees the game at its end.
  EXPECT_EQ(c.Games[0], (gameSeen{31, 91, true, false, firstScore, 0, 0}));
  EXPECT_EQ(c.Games[1], (gameSeen{131, 169, true, false, secondScore, 0, 0}));
  EXPECT_NE(firstScore, secondScore);

  // Played in a machine of the same rate, the same checks hold as it goes.
  Machine other(roms, Options{.RewindFrames = 0});
  ASSERT_TRUE(other.PlayMovie(file).Ok());
  while (other.Playing()) other.RunFrame(samples);
  EXPECT_TRUE(other.MovieChecked());
  EXPECT_EQ(other.MovieMatched(), 4u);
  EXPECT_EQ(other.MovieDeparted(), 0u);
  EXPECT_EQ(other.Hash(), m->Hash());
  // At another rate the sound path's state differs: nothing is checked.
  Machine slower(roms, Options{.Rate = 44100, .RewindFrames = 0});
  ASSERT_TRUE(slower.PlayMovie(file).Ok());
  EXPECT_FALSE(slower.MovieChecked());
}

TEST_F(VerifyTest, AMovieFromAStateStartsWithTheGameUnderWay) {
  play(40, 10, 100);
  ASSERT_TRUE(m->Tracker().Active);
  ASSERT_TRUE(m->StartRecording(who(Start::State)));
  play(90, 10, 100);
  const Bytes file = m->StopRecording();
  const certificate c = verify(file);
  EXPECT_EQ(c.Result, Verdict::Verified);
  ASSERT_TRUE(c.Header);
  EXPECT_EQ(c.Header->Begins, Start::State);
  ASSERT_EQ(c.Games.size(), 1u);
  EXPECT_TRUE(c.Games[0].Earlier);
  EXPECT_TRUE(c.Games[0].Ended);
  EXPECT_EQ(c.Games[0].To, 61u);
}

// The hash after the last frame is the board as that frame left it, whatever happens
// before the recording stops: the next update's inputs, a switch, a reset, a state.
TEST_F(VerifyTest, TheLastHashIsTakenBeforeAnythingElseChangesTheBoard) {
  play(10);
  Bytes state;
  ASSERT_EQ(m->SaveState(Kind::Player, state), "");
  const std::function<void()> after[] = {
      [] {},
      [&] { m->Input({.Up = true, .Fire = true}); },
      [&] { m->Board().DSW0 ^= 0xFF; },
      [&] { m->Reset(); },
      [&] {
        m->Reset();
        m->Reset();
        m->Board().DSW1 = 7;
      },
      [&] { ASSERT_TRUE(m->LoadState(Kind::Player, state).Ok()); },
  };
  for (std::size_t i = 0; i < std::size(after); i++) {
    for (const int n : {45, 60}) {
      ASSERT_TRUE(m->StartRecording(who(Start::State)));
      play(n, 5, 20);
      after[i]();
      const certificate c = verify(m->StopRecording());
      EXPECT_EQ(c.Result, Verdict::Verified) << "case " << i << ", " << n << " frames";
      EXPECT_EQ(c.Hashes, 1u);
    }
  }
}

TEST_F(VerifyTest, AChangedInputIsFoundAtTheNextHash) {
  const Bytes file = twoGames();
  struct Case {
    std::size_t frame;  // 1-based, the frame whose input changes
    std::size_t departed, lastMatch;
  };
  for (const Case& k : {Case{75, 120, 60}, Case{120, 120, 60}, Case{1, 60, 0}, Case{200, 200, 180}}) {
    movie mv = decode(file);
    mv.Frames[k.frame - 1].In1 ^= 0x10;
    const certificate c = verify(encode(mv));
    EXPECT_EQ(c.Result, Verdict::Differs) << k.frame;
    EXPECT_EQ(c.Departed, k.departed) << k.frame;
    EXPECT_EQ(c.LastMatch, k.lastMatch) << k.frame;
    EXPECT_EQ(c.Played, k.departed) << "the replay stops at the first difference";
  }
}

TEST_F(VerifyTest, AMovieWithoutAHeaderReplaysUnverified) {
  movie mv = decode(twoGames());
  mv.Header.reset();
  mv.Hashes.clear();
  const certificate c = verify(encode(mv));
  EXPECT_EQ(c.Result, Verdict::Unverified);
  EXPECT_FALSE(c.Header);
  EXPECT_EQ(c.Played, 200u);
  EXPECT_EQ(c.Hashes, 0u);
  EXPECT_EQ(c.Games.size(), 2u);
}

TEST_F(VerifyTest, TheAssistsAreNotedAsStretchesOfFrames) {
  ASSERT_TRUE(m->StartRecording(who(Start::State)));
  struct Update {
    assists a;
    int frames;
  };
  const assists none, paused{.Paused = true}, advance{.Paused = true, .Advance = true}, fast{.Fast = true},
      ahead2{.RunAhead = 2}, ahead3{.RunAhead = 3}, pausedAhead3{.Paused = true, .RunAhead = 3};
  const Update updates[] = {
      {none, 1},    {paused, 0},  {paused, 0}, {advance, 1}, {paused, 0}, {advance, 1}, {none, 1},
      {fast, 4},    {fast, 3},    {none, 1},   {ahead2, 1},  {ahead2, 1}, {ahead3, 1},  {pausedAhead3, 0},
      {ahead3, 1},  {none, 1},
  };
  for (const Update& u : updates) {
    m->Assisted(u.a);
    play(u.frames);
  }
  const movie mv = decode(m->StopRecording());
  ASSERT_TRUE(mv.Header);
  const std::vector<assist> want = {
      {Assist::Pause, 0, 1, 3, 5},      {Assist::Advance, 0, 1, 3, 2},    {Assist::FastForward, 0, 4, 11, 2},
      {Assist::RunAhead, 2, 12, 14, 2}, {Assist::RunAhead, 3, 14, 16, 3}, {Assist::Pause, 0, 15, 15, 1},
  };
  EXPECT_EQ(mv.Header->Assists, want);
  EXPECT_EQ(verify(encode(mv)).Result, Verdict::Verified);
}

// Frames run to look ahead and taken back (run-ahead: a whole state saved, frames that
// do not count, the state loaded again) are no movie frames: the recording holds only
// the frames played, and a replay that looks ahead the same way still matches.
TEST_F(VerifyTest, FramesRunToLookAheadAreNoMovieFrames) {
  Bytes ahead;
  auto lookAhead = [&](Machine& on) {
    ASSERT_EQ(on.SaveState(Kind::Whole, ahead), "");
    for (int i = 0; i < 3; i++) on.RunFrame(samples, Stats::Ignored);
    ASSERT_TRUE(on.LoadState(Kind::Whole, ahead).Ok());
  };
  ASSERT_TRUE(m->StartRecording(who(Start::PowerOn)));
  for (int f = 0; f < 150; f++) {
    m->Assisted({.RunAhead = 3});
    play(1, 20, 70);
    lookAhead(*m);
  }
  const Bytes file = m->StopRecording();
  const certificate c = verify(file);
  EXPECT_EQ(c.Result, Verdict::Verified);
  EXPECT_EQ(c.Frames, 150u);
  ASSERT_TRUE(c.Header);
  EXPECT_EQ(c.Header->Assists, (std::vector<assist>{{Assist::RunAhead, 3, 0, 150, 150}}));

  Machine other(roms, Options{.RewindFrames = 0});
  ASSERT_TRUE(other.PlayMovie(file).Ok());
  while (other.Playing()) {
    other.RunFrame(samples);
    lookAhead(other);
  }
  EXPECT_EQ(other.MovieFrame(), 150u);
  EXPECT_EQ(other.MovieMatched(), 3u);
  EXPECT_EQ(other.MovieDeparted(), 0u);
}

// Every way a movie can be wrong is refused with its own reason, and nothing is played.
TEST_F(VerifyTest, BrokenAndForeignMoviesAreRefusedEachWithItsReason) {
  const Bytes good = twoGames();
  const state::Digest print = m->Fingerprint();
  // The file's sections, one of them replaced, sealed again.
  auto withSection = [&](uint32_t tag, const std::function<void(Bytes&)>& edit) {
    const Result<state::Decoded> d = state::DecodeAnySet(good);
    std::vector<state::Section> s;
    for (const state::View& v : d.Value().Sections) {
      s.push_back({v.Tag, Bytes(v.Data.begin(), v.Data.end())});
      if (v.Tag == tag) edit(s.back().Data);
    }
    return state::Encode(print, s);
  };
  auto withMovie = [&](const std::function<void(movie&)>& edit) {
    movie mv = decode(good);
    edit(mv);
    return encode(mv);
  };
  assets::ROMs otherTiles = roms;
  otherTiles.Tiles[0x1003] ^= 1;  // in 7.9g
  otherTiles.PROM[0x21] ^= 1;     // in zandik.pr3

  struct Case {
    const char* name;
    Bytes file;
    Fault kind;
    std::string says;
    const assets::ROMs* set = nullptr;
  };
  Bytes cut = good;
  cut.resize(cut.size() / 2);
  Bytes flipped = good;
  flipped[flipped.size() / 2] ^= 0x40;
  const Case cases[] = {
      {"cut short", cut, Fault::Truncated, "shorter than its header"},
      {"a byte changed", flipped, Fault::Checksum, "checksum"},
      {"not a movie", Bytes(100, 'x'), Fault::Magic, "not a movie file"},
      {"more frames claimed than held",
       withSection(movieTag, [](Bytes& d) { d[0] += 1; }), Fault::Malformed,
       "claims 201 frames but holds the inputs of 200"},
      {"fewer frames claimed than held",
       withSection(movieTag, [](Bytes& d) { d[0] -= 1; }), Fault::Malformed,
       "holds the inputs of 200 frames but claims 199"},
      {"a hash at a wrong place", withMovie([](movie& mv) { mv.Hashes[1].Frame = 121; }), Fault::Malformed,
       "stands at frame 121 where frame 120 was due"},
      {"a hash missing", withMovie([](movie& mv) { mv.Hashes.pop_back(); }), Fault::Malformed,
       "holds 3 hashes where its 200 frames call for 4"},
      {"hashes at another interval", withSection(hashTag, [](Bytes& d) { d[0] = 30; }), Fault::Malformed,
       "every 30 frames"},
      {"an unknown header format", withMovie([](movie& mv) { mv.Header->Format = 2; }), Fault::Version,
       "format 2"},
      {"a header without hashes", withSection(hashTag, [](Bytes& d) { d.clear(); }), Fault::Malformed,
       "hashes end early"},
      {"an assist past the end", withMovie([](movie& mv) { mv.Header->Assists.push_back({Assist::Pause, 0, 0, 201, 1}); }),
       Fault::Malformed, "runs past its last frame"},
      {"a header naming other ROM files",
       withMovie([](movie& mv) {
         mv.Header->ROMs[1][0] ^= 1;
         mv.Header->ROMs[12][5] ^= 1;
       }),
       Fault::OtherROMs, "other ROM files: 2.5a, zandik.pr2 differ"},
      {"played with other ROM files", good, Fault::OtherROMs, "other ROM files: 7.9g, zandik.pr3 differ",
       &otherTiles},
      {"a power-on it does not start at",
       withSection(board::stateTag, [](Bytes& d) { d[d.size() / 3] ^= 1; }), Fault::Malformed,
       "not the machine switched on"},
      {"switches its start does not have", withMovie([](movie& mv) { mv.Header->DSW1 = 0x99; }),
       Fault::Malformed, "not the machine switched on"},
  };
  for (const Case& k : cases) {
    certificate c;
    c.Frames = 12345;
    const Result<void> r = Verify(k.set ? *k.set : roms, k.file, c);
    ASSERT_FALSE(r.Ok()) << k.name;
    EXPECT_EQ(r.Error().Kind, k.kind) << k.name << ": " << r.Error().Text;
    EXPECT_NE(r.Error().Text.find(k.says), std::string::npos) << k.name << ": " << r.Error().Text;
    EXPECT_EQ(c.Played, 0u) << k.name;
  }

  // A state's start: the header's switches must be those of the state.
  ASSERT_TRUE(m->StartRecording(who(Start::State)));
  play(10);
  movie mv = decode(m->StopRecording());
  mv.Header->DSW0 ^= 1;
  certificate c;
  const Result<void> r = Verify(roms, encode(mv), c);
  ASSERT_FALSE(r.Ok());
  EXPECT_NE(r.Error().Text.find("disagree on the DIP switches"), std::string::npos) << r.Error().Text;
}

}  // namespace
}  // namespace zandik::machine
