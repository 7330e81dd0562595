// Zandik: plays the arcade game from its ROM set in a window.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "entry.h"
#include "platform/sdl/sdl.h"
#include "version/version.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "persist/utf8path.h"

// The words after the program name as UTF-8, from the wide command line: the narrow
// argv holds them in the ANSI code page, which loses letters outside it.
static std::vector<std::string> commandWords() {
  std::vector<std::string> words;
  int n = 0;
  wchar_t** w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (w == nullptr) return words;
  for (int i = 1; i < n; i++) words.push_back(zandik::persist::Utf8FromPath(std::filesystem::path(w[i])));
  ::LocalFree(w);
  return words;
}

// The program has no console of its own; started from one, --help and --version
// print into it. Output that is redirected to a file or a pipe already goes there.
static void useParentConsole() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) (void)std::freopen("CONOUT$", "w", stdout);
}
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if defined(_WIN32)
  std::vector<std::string> words = commandWords();
#else
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.emplace_back(argv[i]);
#endif
  const zandik::app::Args args = zandik::app::ParseArgs(words);
  // Both answer before any window or device is touched, so they work anywhere.
#if defined(_WIN32)
  if (args.Help || args.Version) useParentConsole();
#endif
  if (args.Help) {
    std::cout << zandik::app::Usage() << std::flush;
    return 0;
  }
  if (args.Version) {
    std::cout << zandik::version::Line("zandik") << '\n' << std::flush;
    return 0;
  }

  auto platform = zandik::platform::sdl::New({.Mute = args.Mute});
  if (!platform.Ok()) {
    std::cerr << zandik::app::LogLine(platform.Error().Text, std::time(nullptr)) << '\n';
    return 1;
  }
  return zandik::app::Start(*platform.Value(), args, std::cerr);
}
