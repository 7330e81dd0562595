// Test support: a small libretro front end. It loads the core with dlopen, answers its
// environment calls, feeds it scripted RetroPad input and keeps every picture, sample
// batch, log line and geometry change it receives.
#pragma once

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libretro_api.h"

namespace zandik::testing {

// One picture as the core sent it, 0x00RRGGBB per pixel.
struct Picture {
  unsigned W = 0, H = 0;
  std::vector<uint32_t> Px;
};

// RetroPad buttons held in one frame, by RETRO_DEVICE_ID_JOYPAD_* bit, and the left stick.
struct PadFrame {
  uint32_t Buttons = 0;
  int16_t X = 0, Y = 0;
};

// Libretro callbacks are plain function pointers with no user data, so they reach the object
// through the static current() pointer. Only one Host receives callbacks at a time: each
// successful constructor takes that slot, and a destructor clears it only if it still holds this
// object.
class Host {
 public:
  // Opens the core; Ok() tells whether every entry point was found.
  explicit Host(const std::string& corePath, unsigned optionsVersion = 2) : optionsVersion_(optionsVersion) {
    // RTLD_NOW resolves every undefined symbol of the core at open time, so a core that cannot
    // link fails here with dlerror's text rather than during a later call.
    lib_ = dlopen(corePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib_ == nullptr) {
      error_ = dlerror();
      return;
    }
    // The && chain stops at the first missing entry point, so error_ names only that one and ok_
    // stays false.
    ok_ = sym(set_environment, "retro_set_environment") && sym(set_video, "retro_set_video_refresh") &&
          sym(set_audio, "retro_set_audio_sample") && sym(set_batch, "retro_set_audio_sample_batch") &&
          sym(set_poll, "retro_set_input_poll") && sym(set_state, "retro_set_input_state") &&
          sym(init, "retro_init") && sym(deinit, "retro_deinit") && sym(api_version, "retro_api_version") &&
          sym(system_info, "retro_get_system_info") && sym(av_info, "retro_get_system_av_info") &&
          sym(reset, "retro_reset") && sym(run, "retro_run") && sym(load_game, "retro_load_game") &&
          sym(unload_game, "retro_unload_game") && sym(serialize_size, "retro_serialize_size") &&
          sym(serialize, "retro_serialize") && sym(unserialize, "retro_unserialize") &&
          sym(memory_data, "retro_get_memory_data") && sym(memory_size, "retro_get_memory_size");
    if (!ok_) return;
    // env, video, batch and state all dereference current(), so it is set before any setter
    // through which the core could call back, including calls made during set_environment or init.
    current() = this;
    set_environment(&Host::env);
    set_video(&Host::video);
    // Single samples are discarded; only batch calls are recorded in audio.
    set_audio([](int16_t, int16_t) {});
    set_batch(&Host::batch);
    set_poll([] { current()->polls++; });
    set_state(&Host::state);
    init();
  }

  // unload_game and deinit run before dlclose because they are code inside the library; the
  // current() slot is released only if no newer Host has taken it.
  ~Host() {
    if (ok_) {
      unload_game();
      deinit();
    }
    if (current() == this) current() = nullptr;
    if (lib_ != nullptr) dlclose(lib_);
  }

  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

  bool Load(const char* path) {
    // Only the path is passed, with no data or size, so the core must open the file itself.
    retro_game_info info{path, nullptr, 0, nullptr};
    return load_game(&info);
  }

  // Sets an option as the user would in the front end's menu.
  void SetOption(const std::string& key, const std::string& value) {
    values[key] = value;
    // GET_VARIABLE_UPDATE reports this flag once and then clears it, so each SetOption is seen by
    // at most one poll of the core.
    updated = true;
  }

  // Runs n frames, frame i with pad(i) held (frames counted from the first Step).
  void Step(int n) {
    // frame is a member and keeps counting across calls, so after Step(30) a second Step(30) hands
    // the script frames 30 to 59. The pad is set before run() so that state() answers from it
    // during that frame.
    for (int i = 0; i < n; i++, frame++) {
      pad = script ? script(frame) : PadFrame{};
      run();
    }
  }

  // Entry points.
  void (*set_environment)(retro_environment_t) = nullptr;
  void (*set_video)(retro_video_refresh_t) = nullptr;
  void (*set_audio)(retro_audio_sample_t) = nullptr;
  void (*set_batch)(retro_audio_sample_batch_t) = nullptr;
  void (*set_poll)(retro_input_poll_t) = nullptr;
  void (*set_state)(retro_input_state_t) = nullptr;
  void (*init)() = nullptr;
  void (*deinit)() = nullptr;
  unsigned (*api_version)() = nullptr;
  void (*system_info)(retro_system_info*) = nullptr;
  void (*av_info)(retro_system_av_info*) = nullptr;
  void (*reset)() = nullptr;
  void (*run)() = nullptr;
  bool (*load_game)(const retro_game_info*) = nullptr;
  void (*unload_game)() = nullptr;
  size_t (*serialize_size)() = nullptr;
  bool (*serialize)(void*, size_t) = nullptr;
  bool (*unserialize)(const void*, size_t) = nullptr;
  void* (*memory_data)(unsigned) = nullptr;
  size_t (*memory_size)(unsigned) = nullptr;

  // What the core told the front end.
  std::vector<std::string> log;
  std::vector<Picture> pictures;             // one per video call, when keepPictures
  std::vector<int16_t> audio;                // every batch, in order
  std::vector<size_t> batchFrames;           // stereo frames per batch call
  std::vector<retro_game_geometry> geometries;
  // Stays -1 unless the core sends SET_PIXEL_FORMAT.
  int pixelFormat = -1;
  // Counts the descriptor entries before the one with a null description.
  int descriptors = 0;
  int polls = 0;
  // Filled by both SET_CORE_OPTIONS_V2 and SET_VARIABLES, whichever the core uses.
  std::vector<std::string> optionKeys;       // in the order announced
  std::map<std::string, std::string> defaults, infos, descs;
  std::map<std::string, std::vector<std::string>> choices;
  std::vector<std::string> v1Lines;          // "key=value" of SET_VARIABLES
  // When false, video() still counts calls but stores nothing.
  bool keepPictures = true;
  size_t videoCalls = 0;

  // What the front end holds.
  std::map<std::string, std::string> values;
  bool updated = false;
  std::function<PadFrame(int)> script;
  PadFrame pad;
  int frame = 0;

 private:
  template <typename F>
  bool sym(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    if (f == nullptr) error_ = std::string("missing ") + name;
    return f != nullptr;
  }

  static Host*& current() {
    static Host* h = nullptr;
    return h;
  }

  static void logf(enum retro_log_level, const char* fmt, ...) {
    // vsnprintf truncates messages longer than the buffer; each message is kept as one log entry
    // with no newline added.
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    current()->log.emplace_back(buf);
  }

  static bool env(unsigned cmd, void* data) {
    Host& h = *current();
    switch (cmd) {
      case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = &Host::logf;
        return true;
      case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned*>(data) = h.optionsVersion_;
        return true;
      case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        // With an options version below 2 this refusal leaves the core to fall back on another
        // options call.
        if (h.optionsVersion_ < 2) return false;
        const auto* o = static_cast<const retro_core_options_v2*>(data);
        // Definitions end at a null key and each value list ends at a null value; a null info is
        // stored as "".
        for (const retro_core_option_v2_definition* d = o->definitions; d->key != nullptr; d++) {
          h.optionKeys.emplace_back(d->key);
          h.defaults[d->key] = d->default_value;
          h.infos[d->key] = d->info ? d->info : "";
          h.descs[d->key] = d->desc;
          for (const retro_core_option_value* v = d->values; v->value != nullptr; v++) h.choices[d->key].push_back(v->value);
        }
        return true;
      }
      case RETRO_ENVIRONMENT_SET_VARIABLES:
        for (const auto* v = static_cast<const retro_variable*>(data); v->key != nullptr; v++) {
          h.optionKeys.emplace_back(v->key);
          h.v1Lines.push_back(std::string(v->key) + "=" + v->value);
        }
        return true;
      case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        auto it = h.values.find(v->key);
        if (it == h.values.end()) return false;
        v->value = it->second.c_str();
        return true;
      }
      case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = h.updated;
        h.updated = false;
        return true;
      case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        h.pixelFormat = *static_cast<const int*>(data);
        return true;
      case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        for (const auto* d = static_cast<const retro_input_descriptor*>(data); d->description != nullptr; d++) {
          h.descriptors++;
        }
        return true;
      case RETRO_ENVIRONMENT_SET_GEOMETRY:
        h.geometries.push_back(*static_cast<const retro_game_geometry*>(data));
        return true;
      default:
        return false;
    }
  }

  static void video(const void* data, unsigned w, unsigned h, size_t pitch) {
    Host& host = *current();
    host.videoCalls++;
    // A null picture is counted but not stored.
    if (!host.keepPictures || data == nullptr) return;
    Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    for (unsigned y = 0; y < h; y++) {
      // pitch is in bytes and may exceed w * 4, so each row is located by pitch and only its first
      // w 32-bit pixels are copied, dropping any padding.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data) + y * pitch);
      std::copy(row, row + w, p.Px.begin() + static_cast<ptrdiff_t>(y) * w);
    }
    host.pictures.push_back(std::move(p));
  }

  static size_t batch(const int16_t* data, size_t frames) {
    Host& h = *current();
    // Each frame is two interleaved int16 samples, so frames = 800 appends 1600 values; returning
    // frames tells the core that every frame was taken.
    h.audio.insert(h.audio.end(), data, data + 2 * frames);
    h.batchFrames.push_back(frames);
    return frames;
  }

  static int16_t state(unsigned port, unsigned device, unsigned index, unsigned id) {
    const Host& h = *current();
    // Only port 0 has a pad. For the joypad the index is ignored and the bit for id is returned;
    // only the left stick's X and Y are given for the analog device; every other query answers 0.
    if (port != 0) return 0;
    if (device == RETRO_DEVICE_JOYPAD) return (h.pad.Buttons >> id) & 1 ? 1 : 0;
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT) {
      return id == RETRO_DEVICE_ID_ANALOG_X ? h.pad.X : h.pad.Y;
    }
    return 0;
  }

  void* lib_ = nullptr;
  bool ok_ = false;
  std::string error_;
  // Defaults to 2; it is the version reported by GET_CORE_OPTIONS_VERSION.
  unsigned optionsVersion_;
};

}  // namespace zandik::testing
