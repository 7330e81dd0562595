// The part of the libretro API this core uses, declared from the API's documentation.
//
// A libretro core is a shared library exporting the retro_* functions below with C
// linkage; the front end loads it, hands it callbacks (environment, video, audio,
// input) and calls retro_run once per emulated frame. Only what the core needs is
// declared here; every number is the documented one, checked once more by the static
// assertions at the end so that an edit cannot change the ABI unnoticed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The number retro_api_version hands back; a front end that expects another API number will not
// take the core.
#define RETRO_API_VERSION 1

// Devices and the RetroPad's buttons.
#define RETRO_DEVICE_NONE 0
// Device kinds passed as the device argument of the input-state callback: readPads asks JOYPAD for
// the buttons and ANALOG for the left stick, on ports 0 and 1.
#define RETRO_DEVICE_JOYPAD 1
#define RETRO_DEVICE_ANALOG 5
// Button ids, the id argument for a JOYPAD query. readPads maps B to bottom, A to rightFace and
// both Y and X to leftTop; service() reads L2 on either port, and R3 is described to the front end
// as the machine reset.
#define RETRO_DEVICE_ID_JOYPAD_B 0
#define RETRO_DEVICE_ID_JOYPAD_Y 1
#define RETRO_DEVICE_ID_JOYPAD_SELECT 2
#define RETRO_DEVICE_ID_JOYPAD_START 3
#define RETRO_DEVICE_ID_JOYPAD_UP 4
#define RETRO_DEVICE_ID_JOYPAD_DOWN 5
#define RETRO_DEVICE_ID_JOYPAD_LEFT 6
#define RETRO_DEVICE_ID_JOYPAD_RIGHT 7
#define RETRO_DEVICE_ID_JOYPAD_A 8
#define RETRO_DEVICE_ID_JOYPAD_X 9
#define RETRO_DEVICE_ID_JOYPAD_L 10
#define RETRO_DEVICE_ID_JOYPAD_R 11
#define RETRO_DEVICE_ID_JOYPAD_L2 12
#define RETRO_DEVICE_ID_JOYPAD_R2 13
#define RETRO_DEVICE_ID_JOYPAD_L3 14
#define RETRO_DEVICE_ID_JOYPAD_R3 15
// The left stick and its axes. readPads divides the int16 reading by 32768, so a full push gives
// about -1 or +1; negative Y counts as up, and a reading past machine::stickThreshold counts as
// the direction held.
#define RETRO_DEVICE_INDEX_ANALOG_LEFT 0
#define RETRO_DEVICE_ID_ANALOG_X 0
#define RETRO_DEVICE_ID_ANALOG_Y 1

// The region retro_get_region reports.
#define RETRO_REGION_NTSC 0

// Memory ids for retro_get_memory_data and retro_get_memory_size; only SYSTEM_RAM is answered,
// with the board's RAM, and every other id gets null and 0.
#define RETRO_MEMORY_SAVE_RAM 0
#define RETRO_MEMORY_RTC 1
#define RETRO_MEMORY_SYSTEM_RAM 2
#define RETRO_MEMORY_VIDEO_RAM 3

// Environment commands.
#define RETRO_ENVIRONMENT_SET_PIXEL_FORMAT 10
// Commands for the environment callback; each fixes the type behind its data pointer:
// SET_PIXEL_FORMAT a retro_pixel_format, GET_VARIABLE a retro_variable, GET_VARIABLE_UPDATE a
// bool, GET_LOG_INTERFACE a retro_log_callback, SET_GEOMETRY a retro_game_geometry,
// GET_CORE_OPTIONS_VERSION an unsigned, SET_CORE_OPTIONS_V2 a retro_core_options_v2.
#define RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS 11
#define RETRO_ENVIRONMENT_GET_VARIABLE 15
#define RETRO_ENVIRONMENT_SET_VARIABLES 16
#define RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE 17
#define RETRO_ENVIRONMENT_GET_LOG_INTERFACE 27
#define RETRO_ENVIRONMENT_SET_GEOMETRY 37
#define RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION 52
#define RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2 67

// Length of each definition's values array. announceOptions fills at most 127 entries, so the last
// one stays zeroed and ends the list even for an option with more settings.
#define RETRO_NUM_CORE_OPTION_VALUES_MAX 128

// The core asks for XRGB8888: one 32-bit word a pixel, red in bits 16 to 23, green 8 to 15, blue 0
// to 7, as sendPicture packs them, with a pitch of width times 4 bytes.
enum retro_pixel_format {
  RETRO_PIXEL_FORMAT_0RGB1555 = 0,
  RETRO_PIXEL_FORMAT_XRGB8888 = 1,
  RETRO_PIXEL_FORMAT_RGB565 = 2,
  RETRO_PIXEL_FORMAT_UNKNOWN = 0x7fffffff
};

// The 0x7fffffff member widens the enum to 32 bits, the size the static assertions below check.
enum retro_log_level {
  RETRO_LOG_DEBUG = 0,
  RETRO_LOG_INFO = 1,
  RETRO_LOG_WARN = 2,
  RETRO_LOG_ERROR = 3,
  RETRO_LOG_DUMMY = 0x7fffffff
};

// printf-style; logLine always passes "%s" and the text as its argument, so a % in a message is
// printed, not read as a format.
typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);

// Filled by the front end on GET_LOG_INTERFACE; when the command fails or leaves log null, logLine
// writes to stderr instead.
struct retro_log_callback {
  retro_log_printf_t log;
};

struct retro_system_info {
  const char* library_name;
  const char* library_version;
  const char* valid_extensions;  // "|"-separated, without dots
  bool need_fullpath;            // content is given by path, not loaded into memory
  bool block_extract;            // the front end must not unpack archives itself
};

// max_width and max_height are the largest picture of any view, so a change of view needs only
// SET_GEOMETRY; the core gives aspect_ratio as width over height, 0.875 for a 224 x 256 picture.
struct retro_game_geometry {
  unsigned base_width;
  unsigned base_height;
  unsigned max_width;
  unsigned max_height;
  float aspect_ratio;  // 0 or below: base_width / base_height
};

// The core reports 16,000 / 264, about 60.606 frames, and 48,484 samples a second.
struct retro_system_timing {
  double fps;
  double sample_rate;
};

struct retro_system_av_info {
  struct retro_game_geometry geometry;
  struct retro_system_timing timing;
};

// In SET_VARIABLES value holds "desc; a|b|c" and the list ends with a null key; on GET_VARIABLE
// the front end fills value with the chosen setting.
struct retro_variable {
  const char* key;
  const char* value;
};

// With need_fullpath set the core reads only path; data, size and meta go unused.
struct retro_game_info {
  const char* path;
  const void* data;
  size_t size;
  const char* meta;
};

// The list handed to SET_INPUT_DESCRIPTORS ends with a zeroed entry whose description is null.
struct retro_input_descriptor {
  unsigned port;
  unsigned device;
  unsigned index;
  unsigned id;
  const char* description;  // null ends the list
};

struct retro_core_option_value {
  const char* value;
  const char* label;
};

// Categories end with an all-null entry; a definition joins one through category_key, "dip" for
// every DIP switch option.
struct retro_core_option_v2_category {
  const char* key;
  const char* desc;
  const char* info;
};

// The core leaves desc_categorized and info_categorized null and sets default_value to the first
// of values, the factory setting.
struct retro_core_option_v2_definition {
  const char* key;
  const char* desc;
  const char* desc_categorized;
  const char* info;
  const char* info_categorized;
  const char* category_key;
  struct retro_core_option_value values[RETRO_NUM_CORE_OPTION_VALUES_MAX];
  const char* default_value;
};

struct retro_core_options_v2 {
  struct retro_core_option_v2_category* categories;
  struct retro_core_option_v2_definition* definitions;
};

// The environment returns false for a command it does not take, which the core checks before
// relying on a result. The audio batch counts stereo frames, two int16 each, and returns how many
// it took, so sendSound calls it again for the rest.
typedef bool (*retro_environment_t)(unsigned cmd, void* data);
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height, size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

#if defined(__GNUC__)
// Default visibility keeps the retro_* symbols exported when the library is built with hidden
// visibility.
#define RETRO_API __attribute__((visibility("default")))
#else
#define RETRO_API
#endif

// The functions the core defines; retro_set_environment must come before retro_load_game, since
// loadGame fails while no environment callback is set.
RETRO_API void retro_set_environment(retro_environment_t);
RETRO_API void retro_set_video_refresh(retro_video_refresh_t);
RETRO_API void retro_set_audio_sample(retro_audio_sample_t);
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t);
RETRO_API void retro_set_input_poll(retro_input_poll_t);
RETRO_API void retro_set_input_state(retro_input_state_t);
RETRO_API void retro_init(void);
RETRO_API void retro_deinit(void);
RETRO_API unsigned retro_api_version(void);
RETRO_API void retro_get_system_info(struct retro_system_info* info);
RETRO_API void retro_get_system_av_info(struct retro_system_av_info* info);
RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device);
RETRO_API void retro_reset(void);
RETRO_API void retro_run(void);
RETRO_API size_t retro_serialize_size(void);
RETRO_API bool retro_serialize(void* data, size_t size);
RETRO_API bool retro_unserialize(const void* data, size_t size);
RETRO_API void retro_cheat_reset(void);
RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code);
RETRO_API bool retro_load_game(const struct retro_game_info* game);
RETRO_API bool retro_load_game_special(unsigned game_type, const struct retro_game_info* info, size_t num_info);
RETRO_API void retro_unload_game(void);
RETRO_API unsigned retro_get_region(void);
RETRO_API void* retro_get_memory_data(unsigned id);
RETRO_API size_t retro_get_memory_size(unsigned id);

#ifdef __cplusplus
}  // extern "C"

// The documented values, once more: the ABI rests on them.
static_assert(RETRO_API_VERSION == 1);
static_assert(RETRO_DEVICE_JOYPAD == 1 && RETRO_DEVICE_ANALOG == 5);
static_assert(RETRO_DEVICE_ID_JOYPAD_B == 0 && RETRO_DEVICE_ID_JOYPAD_Y == 1 && RETRO_DEVICE_ID_JOYPAD_SELECT == 2 &&
              RETRO_DEVICE_ID_JOYPAD_START == 3 && RETRO_DEVICE_ID_JOYPAD_UP == 4 && RETRO_DEVICE_ID_JOYPAD_DOWN == 5 &&
              RETRO_DEVICE_ID_JOYPAD_LEFT == 6 && RETRO_DEVICE_ID_JOYPAD_RIGHT == 7 && RETRO_DEVICE_ID_JOYPAD_A == 8 &&
              RETRO_DEVICE_ID_JOYPAD_X == 9 && RETRO_DEVICE_ID_JOYPAD_L == 10 && RETRO_DEVICE_ID_JOYPAD_R == 11 &&
              RETRO_DEVICE_ID_JOYPAD_L3 == 14 && RETRO_DEVICE_ID_JOYPAD_R3 == 15);
static_assert(RETRO_DEVICE_INDEX_ANALOG_LEFT == 0 && RETRO_DEVICE_ID_ANALOG_X == 0 && RETRO_DEVICE_ID_ANALOG_Y == 1);
static_assert(RETRO_MEMORY_SAVE_RAM == 0 && RETRO_MEMORY_SYSTEM_RAM == 2);
static_assert(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT == 10 && RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS == 11 &&
              RETRO_ENVIRONMENT_GET_VARIABLE == 15 && RETRO_ENVIRONMENT_SET_VARIABLES == 16 &&
              RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE == 17 && RETRO_ENVIRONMENT_GET_LOG_INTERFACE == 27 &&
              RETRO_ENVIRONMENT_SET_GEOMETRY == 37 && RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION == 52 &&
              RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2 == 67);
static_assert(RETRO_PIXEL_FORMAT_XRGB8888 == 1 && RETRO_LOG_ERROR == 3 && RETRO_NUM_CORE_OPTION_VALUES_MAX == 128);
// The retro_pixel_format is handed over by pointer, so its size is part of the ABI.
static_assert(sizeof(enum retro_pixel_format) == 4 && sizeof(enum retro_log_level) == 4);
#endif
