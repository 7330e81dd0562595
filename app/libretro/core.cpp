// The libretro core: the board behind the libretro C API, for RetroArch and every other
// libretro front end.
//
// One retro_run is one board frame, so the front end, which paces the core by the
// timing it reports, runs the game at the board's own 60.606 frames a second; the sound
// comes at 48,484 samples a second of emulated time, about 800 stereo samples a frame,
// handed over in one batch per frame. The machine (package machine: the board, the
// pad logic, the input bytes, the statistics and the states) and the pictures and
// samples (package present) are those of the desktop program and the headless runner;
// the RetroPad works as the standard gamepad does there. The DIP switches are core options and, as on the board, reach the
// game at the next machine reset. There is no DIP editor, toast or configuration file:
// the front end has its own menus, messages and option storage.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "board/dips.h"
#include "cabinet/roms.h"
#include "dipui/dipui.h"
#include "libretro_api.h"
#include "machine/machine.h"
#include "present/present.h"

namespace zandik::libretro {
namespace {

namespace fs = std::filesystem;

// The board's frame rate: 16,000 scan lines a second, 264 lines a frame.
constexpr double framesPerSecond = 16000.0 / board::linesPerFrame;
// The board's output rate as the desktop program sets it for a 48,000 Hz device: the
// same number here gives the same samples, and the front end resamples to its device.
constexpr int sampleRate = 48484;

constexpr int maxW = present::LandscapeW;
constexpr int maxH = present::ClassicH;

enum class View { Classic, Landscape, Plus };

// Everything of one loaded game: the machine and what the front end is handed.
struct Game {
  std::unique_ptr<machine::Machine> m;
  image::RGBA up{present::ClassicW, present::ClassicH};
  image::RGBA hud{present::ClassicW, present::ClassicH};
  image::RGBA land{present::LandscapeW, present::LandscapeH};
  std::vector<float> samples;
  std::vector<int16_t> pcm;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(maxW) * maxH);
  std::vector<uint8_t> file;  // the last state written; storage reused
  size_t stateSize = 0;       // the same for every state of this content
};

// One core option: a key, what the front end shows, and its values.
struct Option {
  std::string key, desc, info, category;
  std::vector<std::string> values;  // the first is the default
  std::string v1;                   // "desc; a|b|c" for front ends without the second options API
};

// The front end's callbacks and the core's one loaded game. A libretro core is a
// process-wide singleton by the API's design; this is its only state.
struct Core {
  retro_environment_t env = nullptr;
  retro_video_refresh_t video = nullptr;
  retro_audio_sample_batch_t audioBatch = nullptr;
  retro_input_poll_t inputPoll = nullptr;
  retro_input_state_t inputState = nullptr;
  retro_log_printf_t log = nullptr;

  std::vector<Option> options;
  std::vector<retro_core_option_v2_definition> defs;
  std::vector<retro_core_option_v2_category> cats;
  std::vector<retro_variable> vars;

  View view = View::Classic;
  std::array<uint8_t, 2> dips{board::Dips.Banks[0].Default, board::Dips.Banks[1].Default};  // for the next reset
  std::unique_ptr<Game> g;
};

Core& core() {
  static Core c;
  return c;
}

void logLine(retro_log_level level, const std::string& text) {
  const Core& c = core();
  if (c.log != nullptr) {
    c.log(level, "[zandik] %s\n", text.c_str());
  } else {
    std::fprintf(stderr, "[zandik] %s\n", text.c_str());
  }
}

// "COIN A" -> "zandik_dip_coin_a".
std::string optionKey(std::string_view name) {
  std::string key = "zandik_dip_";
  for (char ch : name) {
    key += std::isalnum(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(ch)))
                                                          : '_';
  }
  return key;
}

constexpr const char* viewKey = "zandik_view";
constexpr std::array<const char*, 3> viewValues = {"classic", "landscape", "landscape with ZANDIK+"};

// The view option, then one option per field of the DIP sheet, named and valued as the
// sheet does, the factory setting first.
std::vector<Option> buildOptions() {
  std::vector<Option> out;
  out.push_back({viewKey, "View",
                 "The classic portrait picture (224 x 256), or the landscape view (398 x 224) with the "
                 "score in side columns, with or without the ZANDIK+ statistics panels. Applies at once.",
                 "", {viewValues.begin(), viewValues.end()}, ""});
  const dipui::Spec& sheet = board::Dips;
  const dipui::Screen labels = dipui::New(sheet, [](int) { return uint8_t{0}; }, [](int, uint8_t) {});
  for (const dipui::Field& f : sheet.Fields) {
    Option o;
    o.key = optionKey(f.Name);
    o.desc = f.Name;
    o.category = "dip";
    o.info = labels.switchRange(f) +
             ". Like the board's switch, a change takes effect at the next machine reset "
             "(the front end's Reset, or the right stick press).";
    const uint8_t def = sheet.Banks[static_cast<size_t>(f.Bank)].Default & f.Mask;
    for (const dipui::Setting& s : f.Settings) {
      if (s.Value == def) o.values.insert(o.values.begin(), s.Name);
      else o.values.push_back(s.Name);
    }
    out.push_back(std::move(o));
  }
  for (Option& o : out) {
    o.v1 = o.desc + (o.category == "dip" ? " (at the next reset)" : "") + "; ";
    for (size_t i = 0; i < o.values.size(); i++) o.v1 += (i ? "|" : "") + o.values[i];
  }
  return out;
}

void announceOptions(Core& c) {
  c.options = buildOptions();
  unsigned version = 0;
  if (!c.env(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
  if (version >= 2) {
    c.cats = {{"dip", "DIP switches", "The board's two banks of DIP switches, read by the game at reset."},
              {nullptr, nullptr, nullptr}};
    c.defs.assign(c.options.size() + 1, retro_core_option_v2_definition{});
    for (size_t i = 0; i < c.options.size(); i++) {
      const Option& o = c.options[i];
      retro_core_option_v2_definition& d = c.defs[i];
      d.key = o.key.c_str();
      d.desc = o.desc.c_str();
      d.info = o.info.c_str();
      d.category_key = o.category.empty() ? nullptr : o.category.c_str();
      for (size_t k = 0; k < o.values.size() && k + 1 < RETRO_NUM_CORE_OPTION_VALUES_MAX; k++) {
        d.values[k] = {o.values[k].c_str(), nullptr};
      }
      d.default_value = o.values.front().c_str();
    }
    retro_core_options_v2 opts{c.cats.data(), c.defs.data()};
    if (c.env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &opts)) return;
  }
  c.vars.clear();
  for (const Option& o : c.options) c.vars.push_back({o.key.c_str(), o.v1.c_str()});
  c.vars.push_back({nullptr, nullptr});
  c.env(RETRO_ENVIRONMENT_SET_VARIABLES, c.vars.data());
}

const char* getVariable(const Core& c, const std::string& key) {
  retro_variable v{key.c_str(), nullptr};
  if (c.env == nullptr || !c.env(RETRO_ENVIRONMENT_GET_VARIABLE, &v)) return nullptr;
  return v.value;
}

// Reads every option: the view at once, the DIP bytes for the next machine reset.
// Returns true when the view changed.
bool readOptions(Core& c) {
  const View before = c.view;
  if (const char* v = getVariable(c, viewKey)) {
    for (size_t i = 0; i < viewValues.size(); i++) {
      if (std::strcmp(v, viewValues[i]) == 0) c.view = static_cast<View>(i);
    }
  }
  const dipui::Spec& sheet = board::Dips;
  for (const dipui::Field& f : sheet.Fields) {
    const char* v = getVariable(c, optionKey(f.Name));
    if (v == nullptr) continue;
    for (const dipui::Setting& s : f.Settings) {
      if (s.Name != v) continue;
      uint8_t& bank = c.dips[static_cast<size_t>(f.Bank)];
      bank = static_cast<uint8_t>((bank & ~f.Mask) | (s.Value & f.Mask));
      break;
    }
  }
  return c.view != before;
}

retro_game_geometry geometry(View v) {
  const bool classic = v == View::Classic;
  const int w = classic ? present::ClassicW : present::LandscapeW;
  const int h = classic ? present::ClassicH : present::LandscapeH;
  // Square pixels, as the desktop program shows them.
  return {static_cast<unsigned>(w), static_cast<unsigned>(h), maxW, maxH,
          static_cast<float>(w) / static_cast<float>(h)};
}

// The machine reset: the DIP bytes chosen since the last one reach the board, then
// both processors restart; RAM stays, as on the board.
void machineReset(Core& c) {
  machine::Machine& m = *c.g->m;
  m.Board().DSW0 = c.dips[0];
  m.Board().DSW1 = c.dips[1];
  m.Reset();
}

// The zips of the content: the named one and, for a zandik.zip, a zandiks.zip beside
// it, read after it so that its files win, as the desktop program reads the two.
std::vector<fs::path> contentZips(const fs::path& path) {
  std::vector<fs::path> zips{path};
  std::string name = path.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
  if (name == cabinet::zipNames[0]) {
    std::error_code ec;
    const fs::path other = path.parent_path() / cabinet::zipNames[1];
    if (fs::exists(other, ec)) zips.push_back(other);
  }
  return zips;
}

// The RetroPads of ports 0 and 1 together, as the standard gamepad layout.
machine::padInput readPads(const Core& c) {
  machine::padInput in;
  in.connected = true;
  for (unsigned port = 0; port < 2; port++) {
    auto held = [&](unsigned id) { return c.inputState(port, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
    auto axis = [&](unsigned id) {
      return c.inputState(port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, id) / 32768.0;
    };
    const double x = axis(RETRO_DEVICE_ID_ANALOG_X), y = axis(RETRO_DEVICE_ID_ANALOG_Y);
    in.left |= held(RETRO_DEVICE_ID_JOYPAD_LEFT) || x < -machine::stickThreshold;
    in.right |= held(RETRO_DEVICE_ID_JOYPAD_RIGHT) || x > machine::stickThreshold;
    in.up |= held(RETRO_DEVICE_ID_JOYPAD_UP) || y < -machine::stickThreshold;
    in.down |= held(RETRO_DEVICE_ID_JOYPAD_DOWN) || y > machine::stickThreshold;
    in.bottom |= held(RETRO_DEVICE_ID_JOYPAD_B);
    in.rightFace |= held(RETRO_DEVICE_ID_JOYPAD_A);
    in.leftTop |= held(RETRO_DEVICE_ID_JOYPAD_Y) || held(RETRO_DEVICE_ID_JOYPAD_X);
    in.sel |= held(RETRO_DEVICE_ID_JOYPAD_SELECT);
    in.start |= held(RETRO_DEVICE_ID_JOYPAD_START);
    in.rightShoulder |= held(RETRO_DEVICE_ID_JOYPAD_R);
    in.leftShoulder |= held(RETRO_DEVICE_ID_JOYPAD_L);
    in.leftStick |= held(RETRO_DEVICE_ID_JOYPAD_L3);
    in.rightStick |= held(RETRO_DEVICE_ID_JOYPAD_R3);
  }
  return in;
}

// Service (the board's second coin slot) has no place in the standard layout: the
// RetroPad's L2 holds it, on either port.
bool service(const Core& c) {
  if (c.inputState == nullptr) return false;
  for (unsigned port = 0; port < 2; port++) {
    if (c.inputState(port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2) != 0) return true;
  }
  return false;
}

// The game's controls from the pad's flags.
machine::Controls controls(const machine::padState& ps, bool serviceHeld) {
  machine::Controls k;
  k.Up = ps.up;
  k.Down = ps.down;
  k.Fire = ps.fire;
  k.Start1 = ps.start1;
  k.Start2 = ps.start2;
  k.Coin = ps.insertCoin;
  k.Service = serviceHeld;
  return k;
}

void sendPicture(Core& c) {
  Game& g = *c.g;
  const machine::Machine& m = *g.m;
  const image::RGBA* cv = &g.up;
  if (c.view == View::Classic) {
    present::Classic(m.Board(), m.Gfx(), g.up);
  } else {
    present::Landscape(m.Board(), m.Gfx(), g.hud, g.land, c.view == View::Plus ? &m.Tracker() : nullptr);
    cv = &g.land;
  }
  const int w = cv->Width(), h = cv->Height();
  uint32_t* out = g.pixels.data();
  for (int y = 0; y < h; y++) {
    const uint8_t* p = cv->Row(cv->Rect.MinY + y);
    for (int x = 0; x < w; x++, p += 4) {
      *out++ = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
  }
  if (c.video != nullptr) {
    c.video(g.pixels.data(), static_cast<unsigned>(w), static_cast<unsigned>(h), static_cast<size_t>(w) * 4);
  }
}

void sendSound(Core& c) {
  Game& g = *c.g;
  g.pcm.resize(g.samples.size());
  present::PCM16(g.samples, g.pcm);
  const size_t frames = g.pcm.size() / 2;
  size_t done = 0;
  // A front end may take a batch in parts; one that takes nothing ends the frame's sound.
  while (c.audioBatch != nullptr && done < frames) {
    const size_t n = c.audioBatch(g.pcm.data() + 2 * done, frames - done);
    if (n == 0) break;
    done += n;
  }
}

void describeInput(Core& c) {
  static const retro_input_descriptor desc[] = {
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Fire"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Fire"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "Start 2"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "Start 2"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Start 1"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Insert coin"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2, "Service (second coin slot)"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R3, "Machine reset"},
      {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Up / down"},
      {0, 0, 0, 0, nullptr},
  };
  c.env(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(desc));
}

bool loadGame(Core& c, const retro_game_info* game) {
  c.g.reset();
  std::vector<fs::path> zips;
  if (game != nullptr && game->path != nullptr && game->path[0] != '\0') zips = contentZips(game->path);
  const Result<assets::ROMs> roms = zips.empty() ? Result<assets::ROMs>(assets::Missing({})) : assets::Load(zips);
  if (!roms.Ok()) {
    logLine(RETRO_LOG_ERROR, cabinet::romProblem(roms.Error(), zips));
    return false;
  }
  retro_pixel_format fmt = RETRO_PIXEL_FORMAT_XRGB8888;
  if (c.env == nullptr || !c.env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &fmt)) {
    logLine(RETRO_LOG_ERROR, "the front end does not take 32-bit pixels (XRGB8888)");
    return false;
  }
  describeInput(c);

  auto g = std::make_unique<Game>();
  machine::Options opts;
  opts.Rate = sampleRate;
  // The front end keeps its own rewind buffer of the core's states.
  opts.RewindFrames = 0;
  g->m = std::make_unique<machine::Machine>(roms.Value(), opts);
  g->samples.reserve(4096);
  g->pcm.reserve(4096);
  if (!g->m->SaveState(machine::Kind::Whole, g->file).empty()) {
    logLine(RETRO_LOG_ERROR, "the machine state cannot be written");
    return false;
  }
  g->stateSize = g->file.size();
  c.g = std::move(g);
  // The board has just been reset by its constructor: the options' DIP bytes are those
  // it starts with.
  readOptions(c);
  c.g->m->Board().DSW0 = c.dips[0];
  c.g->m->Board().DSW1 = c.dips[1];
  return true;
}

void runFrame(Core& c) {
  bool changed = false;
  if (c.env != nullptr && c.env(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed && readOptions(c)) {
    retro_game_geometry g = geometry(c.view);
    c.env(RETRO_ENVIRONMENT_SET_GEOMETRY, &g);
  }
  if (c.inputPoll != nullptr) c.inputPoll();
  machine::Machine& m = *c.g->m;
  const machine::padState ps = m.Pads(c.inputState != nullptr ? readPads(c) : machine::padInput{});
  if (ps.reset) machineReset(c);
  m.Input(controls(ps, service(c)));
  m.RunFrame(c.g->samples);
  sendPicture(c);
  sendSound(c);
}

}  // namespace
}  // namespace zandik::libretro

using zandik::libretro::core;

extern "C" {

void retro_set_environment(retro_environment_t cb) {
  auto& c = core();
  c.env = cb;
  retro_log_callback logging{nullptr};
  c.log = cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
  zandik::libretro::announceOptions(c);
}
void retro_set_video_refresh(retro_video_refresh_t cb) { core().video = cb; }
void retro_set_audio_sample(retro_audio_sample_t) {}
void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { core().audioBatch = cb; }
void retro_set_input_poll(retro_input_poll_t cb) { core().inputPoll = cb; }
void retro_set_input_state(retro_input_state_t cb) { core().inputState = cb; }

void retro_init(void) {}
void retro_deinit(void) {
  auto& c = core();
  c.g.reset();
  // The options are read again at the next load; until then the defaults hold.
  c.view = zandik::libretro::View::Classic;
  c.dips = {zandik::board::Dips.Banks[0].Default, zandik::board::Dips.Banks[1].Default};
}
unsigned retro_api_version(void) { return RETRO_API_VERSION; }

void retro_get_system_info(retro_system_info* info) {
  *info = retro_system_info{};
  info->library_name = "Zandik";
  info->library_version = ZANDIK_VERSION;
  info->valid_extensions = "zip";
  info->need_fullpath = true;
  info->block_extract = true;
}

void retro_get_system_av_info(retro_system_av_info* info) {
  using namespace zandik::libretro;
  info->geometry = geometry(core().view);
  info->timing = {framesPerSecond, static_cast<double>(sampleRate)};
}

void retro_set_controller_port_device(unsigned, unsigned) {}

void retro_reset(void) {
  auto& c = core();
  if (!c.g) return;
  zandik::libretro::readOptions(c);
  zandik::libretro::machineReset(c);
}

void retro_run(void) {
  auto& c = core();
  if (c.g) zandik::libretro::runFrame(c);
}

size_t retro_serialize_size(void) {
  auto& c = core();
  return c.g ? c.g->stateSize : 0;
}

bool retro_serialize(void* data, size_t size) {
  auto& c = core();
  if (!c.g || data == nullptr || size < c.g->stateSize) return false;
  zandik::libretro::Game& g = *c.g;
  if (!g.m->SaveState(zandik::machine::Kind::Whole, g.file).empty() || g.file.size() != g.stateSize) return false;
  std::memcpy(data, g.file.data(), g.file.size());
  return true;
}

bool retro_unserialize(const void* data, size_t size) {
  auto& c = core();
  if (!c.g || data == nullptr || size < c.g->stateSize) return false;
  // A front end may hand over a larger buffer than the state; the state is its start.
  return c.g->m->LoadState(zandik::machine::Kind::Whole, {static_cast<const uint8_t*>(data), c.g->stateSize}).Ok();
}
void retro_cheat_reset(void) {}
void retro_cheat_set(unsigned, bool, const char*) {}

bool retro_load_game(const retro_game_info* game) { return zandik::libretro::loadGame(core(), game); }
bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }
void retro_unload_game(void) { core().g.reset(); }
unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

void* retro_get_memory_data(unsigned id) {
  auto& c = core();
  if (id != RETRO_MEMORY_SYSTEM_RAM || !c.g) return nullptr;
  return c.g->m->Board().RAM.data();
}

size_t retro_get_memory_size(unsigned id) {
  auto& c = core();
  if (id != RETRO_MEMORY_SYSTEM_RAM || !c.g) return 0;
  return c.g->m->Board().RAM.size();
}

}  // extern "C"
