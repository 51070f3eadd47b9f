// The engine lies below the game: no file under src/platform includes a file
// of the game (its folders, Game.h), by any spelling of the path. (The build
// compiles the engine with an include root where the game is not visible;
// this check also catches relative paths and names of game folders.)
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const kGameFolders[] = {"core", "ui", "player", "combat", "actors", "frontend", "services"};

bool isGamePath(const fs::path& relToSrc) {
    auto it = relToSrc.begin();
    if (it == relToSrc.end()) return false;
    const std::string first = it->string();
    if (relToSrc == "Game.h" || relToSrc == "Game.cpp") return true;
    for (const char* g : kGameFolders)
        if (first == g) return true;
    return false;
}

// "file:line: #include ..." for every include of the engine files under
// <src>/platform that names or reaches a file of the game.
std::vector<std::string> gameIncludes(const fs::path& src) {
    std::vector<std::string> found;
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
    const fs::path platform = src / "platform";
    const fs::path srcAbs = fs::weakly_canonical(src);
    for (const auto& entry : fs::recursive_directory_iterator(platform)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc" && ext != ".inl") continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const fs::path named = fs::path(m[1].str()).lexically_normal();
            bool game = isGamePath(named);
            // Where the path may lead: beside the including file, or from the source root.
            for (const fs::path& base : {entry.path().parent_path(), src}) {
                const fs::path reached = fs::weakly_canonical(base / m[1].str());
                const fs::path rel = reached.lexically_relative(srcAbs);
                if (!rel.empty() && *rel.begin() != ".." && fs::exists(reached)) game = game || isGamePath(rel);
            }
            if (game) found.push_back(entry.path().lexically_relative(src).string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    return found;
}

}  // namespace

TEST(EngineIncludes, NoFileOfTheEngineIncludesTheGame) {
    EXPECT_THAT(gameIncludes(fs::path(VT_SOURCE_DIR) / "src"), testing::IsEmpty());
}

TEST(EngineIncludes, TheCheckFindsEveryWayIntoTheGame) {
    testing_support::TempDir tree;
    tree.write("src/core/Progress.h", "");
    tree.write("src/Game.h", "");
    tree.write("src/platform/audio/Mixer.h", "");
    tree.write("src/platform/Engine.h", "#include <vector>\n#include \"platform/audio/Mixer.h\"\n#include \"audio/Mixer.h\"\n");
    tree.write("src/platform/audio/Mixer.cpp",
               "#include \"core/Progress.h\"\n"
               "  #  include <ui/Anything.h>\n"
               "#include \"Game.h\"\n"
               "#include \"../../core/Progress.h\"\n"
               "#include \"platform/../core/Progress.h\"\n"
               "#include \"platform/Engine.h\"\n");
    std::vector<std::string> found = gameIncludes(fs::path(tree.path()) / "src");
    std::sort(found.begin(), found.end());
    EXPECT_THAT(found, testing::ElementsAre("platform/audio/Mixer.cpp:1: #include \"core/Progress.h\"",
                                            "platform/audio/Mixer.cpp:2:   #  include <ui/Anything.h>",
                                            "platform/audio/Mixer.cpp:3: #include \"Game.h\"",
                                            "platform/audio/Mixer.cpp:4: #include \"../../core/Progress.h\"",
                                            "platform/audio/Mixer.cpp:5: #include \"platform/../core/Progress.h\""));
}
