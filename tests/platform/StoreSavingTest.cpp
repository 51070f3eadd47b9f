// Progress that the disk refuses to take: the engine keeps trying, the player
// is told once, and a run that ends with values unsaved says so in its exit
// status.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/widgets/Toast.h"

using engine::Store;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class StoreSaving : public testing_support::EngineTest {};

}  // namespace

TEST_F(StoreSaving, TheEngineKeepsTryingAndTellsThePlayerOnce) {
    testing_support::TempDir data;
    const std::string path = data.path() + "/progress.db";
    Store& store = Store::instance();
    ASSERT_TRUE(store.open(path));
    store.setInt("UnlockedLevels", 1);
    startEngine();
    engine::LogCapture log;
    testing_support::FileSizeLimit limit(fs::file_size(path + "-wal") + 100);
    store.setInt("UnlockedLevels", 2);
    ASSERT_TRUE(store.savingFails());
    frames(5);
    EXPECT_EQ(engine::Toast::shownCount(), 1);
    EXPECT_THAT(engine::Toast::text(), HasSubstr("Progress cannot be saved"));
    store.setInt("LevelPoints", 120);
    seconds(5);  // retries every few seconds, still refused
    EXPECT_EQ(engine::Toast::shownCount(), 1) << "the player is told once";
    EXPECT_TRUE(store.savingFails());

    // Room again: the values reach the file without anything new being written.
    limit.lift();
    seconds(3);
    EXPECT_FALSE(store.savingFails());
    EXPECT_EQ(store.unsavedCount(), 0u);
    store.close();
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.getInt("UnlockedLevels"), 2);
    EXPECT_EQ(store.getInt("LevelPoints"), 120);
}

TEST(StoreSavingProgram, ARunThatCouldNotSaveEndsWithItsOwnStatus) {
    testing_support::TempDir tmp;
    const std::string data = tmp.path() + "/data";
    fs::create_directories(data);
    const std::string path = data + "/progress.db";
    // A store whose journal was left full by a killed run: the next commit
    // would grow it past the limit set below.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Store s;
        if (!s.open(path)) _exit(2);
        for (int i = 0; i < 6; ++i) s.setInt("filler" + std::to_string(i), i);
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(fs::exists(path + "-wal"));
    const uintmax_t limit = fs::file_size(path + "-wal") + 2000;
    ASSERT_GE(limit, 32768u) << "the shared-memory file of the journal needs 32 KB";

    const std::string errFile = tmp.path() + "/stderr.txt";
    const std::string cmd = "prlimit --fsize=" + std::to_string(limit) + " " + VT_BINARY_DIR +
                            "/voltarine --headless --seconds 1 --data-dir " + data + " >/dev/null 2>" + errFile;
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << "the program did not end by itself";
    EXPECT_EQ(WEXITSTATUS(rc), engine::kExitProgressNotSaved);
    std::stringstream err, logText;
    err << std::ifstream(errFile).rdbuf();
    EXPECT_THAT(err.str(), HasSubstr("progress could not be saved"));
    EXPECT_THAT(err.str(), HasSubstr("file size limit"));
    logText << std::ifstream(data + "/voltarine.log").rdbuf();
    EXPECT_THAT(logText.str(), HasSubstr("store: could not save key"));
    EXPECT_THAT(logText.str(), HasSubstr("the file size limit of " + std::to_string(limit) + " bytes is reached"));
}
