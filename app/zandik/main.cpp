// Zandik: plays the arcade game from its ROM set in a window.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "entry.h"
#include "platform/sdl/sdl.h"

int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.emplace_back(argv[i]);
  const zandik::app::Args args = zandik::app::ParseArgs(words);

  auto platform = zandik::platform::sdl::New();
  if (!platform.ok()) {
    std::cerr << zandik::app::LogLine(platform.error, std::time(nullptr)) << '\n';
    return 1;
  }
  return zandik::app::Start(**platform.value, args, std::cerr);
}
