// The module graph held to its order. Every folder of src/ is a module named in
// ZANDIK_MODULES (the top-level CMakeLists.txt), and a module uses only the modules
// before it: no source of a module includes a header of a later one, and no library
// of a module links a library of a later one. Each module names what it uses: a module
// whose sources include another module's headers links one of that module's libraries
// itself, rather than getting it through a third.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zandik {
namespace {

namespace fs = std::filesystem;

// The file an #include line names ("a/b.h" or <a/b.h>), or nothing for any other line.
std::string included(std::string_view line) {
  auto skipSpace = [&line] { line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size())); };
  skipSpace();
  if (!line.starts_with('#')) return {};
  line.remove_prefix(1);
  skipSpace();
  if (!line.starts_with("include")) return {};
  line.remove_prefix(7);
  skipSpace();
  if (line.empty() || (line[0] != '"' && line[0] != '<')) return {};
  const size_t end = line.find(line[0] == '"' ? '"' : '>', 1);
  if (end == std::string_view::npos) return {};
  return std::string(line.substr(1, end - 1));
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep))
    if (!item.empty()) out.push_back(item);
  return out;
}

// A header of another module, as a source includes it.
struct Use {
  std::string file;  // relative to the source tree
  int line;
  std::string module;
};

class ModuleGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    order = split(ZANDIK_MODULE_ORDER, ' ');
    for (size_t i = 0; i < order.size(); i++) rank[order[i]] = static_cast<int>(i);
    for (const auto& entry : fs::directory_iterator(src))
      if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }

  // Every "<folder>/..." include of every source under src/<folder>, whatever the
  // folder it names.
  std::vector<Use> includes(const std::string& folder) const { return includesUnder(src / folder); }
  std::vector<Use> includesUnder(const fs::path& dir) const {
    std::vector<Use> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string text;
      for (int n = 1; std::getline(in, text); n++) {
        const std::string path = included(text);
        const size_t slash = path.find('/');
        if (slash == std::string::npos) continue;
        out.push_back({fs::relative(entry.path(), src.parent_path()).generic_string(), n, path.substr(0, slash)});
      }
    }
    return out;
  }

  const fs::path src = fs::path(ZANDIK_SOURCE_DIR) / "src";
  std::vector<std::string> order;
  std::map<std::string, int> rank;
  std::set<std::string> folders;
};

TEST_F(ModuleGraph, EveryFolderIsAModuleOfTheOrder) {
  ASSERT_FALSE(order.empty());
  for (const std::string& f : folders) EXPECT_TRUE(rank.count(f)) << "src/" << f << " is not in ZANDIK_MODULES";
  for (const std::string& m : order) EXPECT_TRUE(folders.count(m)) << m << " of ZANDIK_MODULES has no folder in src/";
}

TEST_F(ModuleGraph, IncludesPointOnlyToEarlierModules) {
  std::vector<std::string> wrong;
  int across = 0;
  for (const std::string& m : order) {
    if (!folders.count(m)) continue;
    for (const Use& u : includes(m)) {
      const std::string at = u.file + ":" + std::to_string(u.line) + " includes " + u.module + "/";
      if (u.module == "..") {
        wrong.push_back(at + ": outside the module folders");
      } else if (folders.count(u.module) && u.module != m) {
        across++;
        if (!rank.count(u.module) || rank.at(u.module) > rank.at(m)) {
          wrong.push_back(at + ": a module after " + m);
        }
      }
    }
  }
  EXPECT_GT(across, 20) << "too few includes across modules found: is " << src << " the sources?";
  for (const std::string& w : wrong) ADD_FAILURE() << w;
}

TEST_F(ModuleGraph, ProgramsAndToolsReachNoTestCode) {
  // The test references (the sideways frame, the quarter turns, the step-by-step
  // landscape canvas) and the other test support stay out of what ships.
  const fs::path root = src.parent_path();
  for (const char* dir : {"src", "app", "tools"})
    for (const Use& u : includesUnder(root / dir))
      EXPECT_TRUE(u.module != ".." && u.module != "tests" && u.module != "support")
          << u.file << ":" << u.line << " includes from " << u.module << "/";
}

TEST_F(ModuleGraph, LibrariesLinkOnlyEarlierModulesAndNameWhatTheyInclude) {
  // One line per library: its name, its module and the libraries it links.
  std::ifstream in(ZANDIK_LIBRARY_GRAPH);
  ASSERT_TRUE(in) << ZANDIK_LIBRARY_GRAPH;
  std::map<std::string, std::string> moduleOf;
  std::map<std::string, std::vector<std::string>> links;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> words = split(line, ' ');
    if (words.size() < 2) continue;
    moduleOf[words[0]] = words[1];
    links[words[0]].assign(words.begin() + 2, words.end());
  }
  for (const std::string& m : order) EXPECT_TRUE(moduleOf.count("zandik_" + m)) << "no library zandik_" << m;

  std::map<std::string, std::set<std::string>> named;  // module -> modules its libraries link
  for (const auto& [lib, deps] : links) {
    const std::string& m = moduleOf.at(lib);
    for (const std::string& d : deps) {
      if (!moduleOf.count(d)) continue;  // an outside library or the build options
      const std::string& dm = moduleOf.at(d);
      EXPECT_LE(rank.at(dm), rank.at(m)) << lib << " (" << m << ") links " << d << " of the later module " << dm;
      named[m].insert(dm);
    }
  }
  for (const std::string& m : order) {
    if (!folders.count(m)) continue;
    std::set<std::string> reported;
    for (const Use& u : includes(m)) {
      if (u.module == m || !rank.count(u.module) || named[m].count(u.module) || !reported.insert(u.module).second)
        continue;
      ADD_FAILURE() << u.file << ":" << u.line << " includes " << u.module << "/, but no library of " << m
                    << " links one of " << u.module << "'s";
    }
  }
}

}  // namespace
}  // namespace zandik
