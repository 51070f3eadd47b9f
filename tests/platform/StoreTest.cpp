/*
 * Exercises the key-value store and the choice and preparation of its data folder, on real files
 * in temporary folders. Typical tests write through one Store, then judge the result through a
 * second Store, a raw SQLite connection or the file's bytes, because a Store also answers from
 * memory and could hide a value that never reached the disk. Killed child processes, damaged bytes
 * and a file size limit produce the failures. The shared Store instance and the environment
 * variables outlive a single test, so the tests that use them put them back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport.h"
#include "platform/DataDir.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;
using engine::Store;

namespace {

// A fresh folder per test, removed with everything in it afterwards.
class TempDir {
public:
    // A failure is recorded without stopping, since the fatal assertions cannot be used in a
    // constructor; path_ then stays empty.
    TempDir() {
        // Must be a writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/vt-store-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) ADD_FAILURE() << "mkdtemp failed";
        path_ = made ? made : "";
    }
    // The error_code form keeps a failed removal from throwing out of the destructor. An empty
    // path means that no folder was made, so there is nothing to remove.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }
    const std::string& path() const { return path_; }
    // Lists only the direct children by bare name. The set makes comparisons independent of the
    // order in which the file system returns them.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (auto& e : fs::directory_iterator(path_)) names.insert(e.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// care check for existence or content as well.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The stream is closed on return, so the bytes are out of its buffer
// before anyone else opens the file.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The level must match exactly, while the text only has to contain the part.
bool logged(const engine::LogCapture& log, engine::LogLevel level, const std::string& part) {
    for (auto& line : log.lines())
        if (line.level == level && line.text.find(part) != std::string::npos) return true;
    return false;
}

// Comparing bit patterns tells -0.0 from 0.0, which == treats as equal.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Values that are easy to lose on the way through a database: integer limits,
// floats that must come back bit for bit, texts with quotes, NULs and UTF-8.
struct Sample {
    std::string key;
    // The alternative held here is also the kind under which the value must be stored.
    std::variant<int, float, std::string> value;
};
// The text with a NUL is built with an explicit length of 12 (6 + 1 + 5); without it the string
// would end at "before". The long text, 100,000 bytes, cannot fit in one database page.
std::vector<Sample> samples() {
    return {
        {"int_zero", 0},
        {"int_min", std::numeric_limits<int>::min()},
        {"int_max", std::numeric_limits<int>::max()},
        {"float_third", 1.0f / 3.0f},
        {"float_negative_zero", -0.0f},
        {"float_denormal", std::numeric_limits<float>::denorm_min()},
        {"float_max", std::numeric_limits<float>::max()},
        {"float_infinity", -std::numeric_limits<float>::infinity()},
        {"float_nan", std::numeric_limits<float>::quiet_NaN()},
        {"text_empty", std::string()},
        {"text_utf8", std::string("Grüße, ほし ★")},
        {"text_nul", std::string("before\0after", 12)},
        {"text_long", std::string(100000, 'x')},
    };
}

// get_if gives null for the alternatives not held, so exactly one setter runs.
void writeSample(Store& s, const Sample& sample) {
    if (auto* i = std::get_if<int>(&sample.value)) s.setInt(sample.key, *i);
    else if (auto* f = std::get_if<float>(&sample.value)) s.setFloat(sample.key, *f);
    else s.setString(sample.key, std::get<std::string>(sample.value));
}

// Checks the key holds exactly this value, and only as its own kind.
void expectSample(const Store& s, const Sample& sample) {
    // Names the key in each failure below, as this helper is called in loops over many samples.
    SCOPED_TRACE(sample.key);
    ASSERT_TRUE(s.hasKey(sample.key));
    if (auto* i = std::get_if<int>(&sample.value)) {
        // The defaults 7, 7.5 and "def" are used by no sample. Getting one back therefore proves
        // that the getter found no value of its kind; an int is not converted for the float or
        // text getter, nor the other way round.
        EXPECT_EQ(s.getInt(sample.key, 7), *i);
        EXPECT_EQ(s.getFloat(sample.key, 7.5f), 7.5f);
        EXPECT_EQ(s.getString(sample.key, "def"), "def");
    } else if (auto* f = std::get_if<float>(&sample.value)) {
        float got = s.getFloat(sample.key, 7.5f);
        // NaN is unequal even to itself, so only its being NaN is checked, not its exact bits.
        // Other floats must match bit for bit.
        if (std::isnan(*f)) EXPECT_TRUE(std::isnan(got));
        else EXPECT_EQ(bits(got), bits(*f)) << got;
        EXPECT_EQ(s.getInt(sample.key, 7), 7);
        EXPECT_EQ(s.getString(sample.key, "def"), "def");
    } else {
        EXPECT_EQ(s.getString(sample.key, "def"), std::get<std::string>(sample.value));
        EXPECT_EQ(s.getInt(sample.key, 7), 7);
        EXPECT_EQ(s.getFloat(sample.key, 7.5f), 7.5f);
    }
}

// Counts through a separate read-only connection, so it sees the file and not a Store's memory. It
// gives -1 when the file or table cannot be read, which no real count can equal.
int64_t countRows(const std::string& path) {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM kv", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        // The statement has to be finalized before the close, or sqlite3_close refuses. Finalizing
        // null, after a failed prepare, does nothing.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

}  // namespace

TEST(Store, AbsentKeysReadAsTheDefault) {
    TempDir dir;
    // This one is never opened, so it works in memory only. Both stores must answer alike.
    Store memory;
    Store file;
    ASSERT_TRUE(file.open(dir.file("store.db")));
    EXPECT_FALSE(memory.isOpen());
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.path(), dir.file("store.db"));
    for (Store* s : {&memory, &file}) {
        EXPECT_EQ(s->getInt("remote_force_ads", 1), 1);
        EXPECT_EQ(s->getInt("coins"), 0);
        EXPECT_EQ(s->getInt("coins", -5), -5);
        EXPECT_EQ(s->getFloat("volume"), 0.0f);
        EXPECT_EQ(s->getFloat("volume", 0.8f), 0.8f);
        EXPECT_EQ(s->getString("name"), "");
        EXPECT_EQ(s->getString("name", "Player"), "Player");
        EXPECT_FALSE(s->hasKey("coins"));
    }
}

TEST(Store, WritesReadBackAndReplaceTheKind) {
    TempDir dir;
    Store memory;
    Store file;
    ASSERT_TRUE(file.open(dir.file("store.db")));
    for (Store* s : {&memory, &file}) {
        SCOPED_TRACE(s->isOpen() ? "file" : "memory");
        // All samples are written before the first is read, so a write that disturbed another key
        // would show.
        for (auto& sample : samples()) writeSample(*s, sample);
        for (auto& sample : samples()) expectSample(*s, sample);

        // One key, each kind in turn: the last write decides value and kind.
        const std::vector<Sample> turns = {{"slot", 5}, {"slot", 2.5f}, {"slot", std::string("five")}, {"slot", -1}};
        for (auto& turn : turns) {
            writeSample(*s, turn);
            expectSample(*s, turn);
        }
    }
}

TEST(Store, ValuesSurviveCloseAndReopen) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    {
        // The block ends with the store open again, so the next reader depends on what its
        // destructor leaves on disk.
        Store s;
        ASSERT_TRUE(s.open(path));
        for (auto& sample : samples()) writeSample(s, sample);
        s.setInt("changed_kind", 3);
        s.setString("changed_kind", "three");
        s.close();
        EXPECT_FALSE(s.isOpen());
        // Closing keeps the values readable.
        expectSample(s, {"changed_kind", std::string("three")});
        ASSERT_TRUE(s.open(path));
        for (auto& sample : samples()) expectSample(s, sample);
    }
    // The first store kept its values in memory across the close, so its own reads prove little
    // about the file. This one starts empty and can only have them from disk.
    Store other;
    ASSERT_TRUE(other.open(path));
    for (auto& sample : samples()) expectSample(other, sample);
    expectSample(other, {"changed_kind", std::string("three")});
    // 13 samples plus "changed_kind" make 14 rows: writing that key as an int and then as a text
    // must replace the row, not add one.
    EXPECT_EQ(countRows(path), static_cast<int64_t>(samples().size()) + 1);
}

TEST(Store, WritesSurviveTheProcessBeingKilled) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    const std::vector<Sample> written = {
        {"coins", 1234}, {"volume", 0.25f}, {"name", std::string("Ada")}, {"level", std::string("was an int")}};

    // A separate process is needed because the kill must end the writer without ending the test.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No close, no destructors, no exit handlers.
        Store s;
        // The child leaves through _exit so that it neither runs the test framework's remaining
        // code nor cleans up the folder that the parent still needs. The status tells the parent
        // which step failed.
        if (!s.open(path)) _exit(2);
        // Written as an int first, then replaced by a text from the list, so the change of kind
        // must survive the kill too.
        s.setInt("level", 9);
        for (auto& sample : written) writeSample(s, sample);
        // SIGKILL cannot be caught, so nothing after this line runs in the child; the exit below
        // only covers a raise that failed.
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Confirms that the child died by the signal and did not leave early through one of its exits,
    // which would make the checks below meaningless.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    // The journal was never folded back into the file: the values must come
    // from what the writes themselves put on disk.
    EXPECT_TRUE(fs::exists(path + "-wal"));

    Store s;
    ASSERT_TRUE(s.open(path));
    for (auto& sample : written) expectSample(s, sample);
}

TEST(Store, KeysAndTextsWithSqlSyntaxAreStoredVerbatim) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    // Besides quotes and placeholders, the list holds the empty key and a key of 10 bytes with a
    // NUL inside. A key bound by its C-string length would be cut to "nul".
    const std::vector<std::string> keys = {
        "it's",
        "\"double\"",
        "x'); DROP TABLE kv; --",
        "a' OR '1'='1",
        "?1 :name @p $v",
        "%_*[]\\",
        "semi;colon\nnew line\ttab",
        "",
        std::string("nul\0inside", 10),
        "ключ",
    };
    {
        // The block destroys the writer, so the values are read back from the file by a new store.
        Store s;
        ASSERT_TRUE(s.open(path));
        for (auto& key : keys) s.setString(key, "value of " + key);
        s.setInt("plain", 1);
    }
    Store s;
    ASSERT_TRUE(s.open(path));
    // Each value contains its key, so the awkward characters are tested in the value as well. Ten
    // keys and "plain" then have to make 11 rows.
    for (auto& key : keys) EXPECT_EQ(s.getString(key, "absent"), "value of " + key) << key;
    EXPECT_EQ(s.getInt("plain"), 1);
    // Every key is its own row, and the table is still there.
    EXPECT_EQ(countRows(path), static_cast<int64_t>(keys.size()) + 1);
}

TEST(Store, DamagedFileIsMovedAsideAndAFreshStoreStarted) {
    struct Case {
        const char* name;
        // Returns the bytes to plant at the path. The path is passed in because one case first
        // builds a real store there; lambdas without captures convert to this plain function
        // pointer.
        std::string (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"text garbage", [](const std::string&) { return std::string("this is not a database\n", 23); }},
        {"binary garbage",
         [](const std::string&) {
             // A computed pattern gives the same garbage on each run, so a failure can be
             // repeated.
             std::string b(9000, '\0');
             for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 131 + 7) % 251);
             return b;
         }},
        {"database header, garbage after",
         [](const std::string&) { return std::string("SQLite format 3\0", 16) + std::string(5000, '\xA5'); }},
        {"store with a damaged page",
         [](const std::string& path) {
             {
                 // The inner block ends before the file is read, so the store has been destroyed
                 // by then. A failed open gives an empty string, which the caller asserts against.
                 Store s;
                 if (!s.open(path)) return std::string();
                 // 300 values of 200 bytes are 60,000 bytes of data, well beyond byte 8192, where
                 // the overwritten range ends.
                 for (int i = 0; i < 300; ++i) s.setString("key" + std::to_string(i), std::string(200, 'v'));
             }
             std::string b = readBytes(path);
             // Overwrite the second page: a b-tree page of the table.
             for (size_t i = 4096; i < 8192 && i < b.size(); ++i) b[i] = '\x5A';
             return b;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("store.db");
        const std::string damaged = c.make(path);
        ASSERT_FALSE(damaged.empty());
        writeBytes(path, damaged);

        engine::LogCapture log;
        Store s;
        std::string error;
        // Damage does not make open fail: it succeeds with an empty store, and the loss is
        // reported through the log.
        ASSERT_TRUE(s.open(path, &error)) << error;
        EXPECT_TRUE(s.isOpen());
        EXPECT_TRUE(logged(log, engine::LogLevel::Error, path)) << "no error line names the file";

        std::vector<std::string> asides;
        // Searching with rfind from position 0 tests for the prefix only. Journal and
        // shared-memory companions are left out, so one moved store counts as one name.
        for (auto& name : dir.entries())
            if (name.rfind("store.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos)
                asides.push_back(name);
        ASSERT_EQ(asides.size(), 1u);
        // The moved file must keep the damaged bytes exactly, so that whatever it still holds is
        // not lost.
        EXPECT_EQ(readBytes(dir.file(asides[0])), damaged);
        EXPECT_TRUE(logged(log, engine::LogLevel::Error, asides[0])) << "the error line does not say where it went";

        // The last case really had a "key1"; nothing of the damaged store is carried over into the
        // fresh one.
        EXPECT_FALSE(s.hasKey("key1"));
        s.setInt("after", 42);
        s.close();
        ASSERT_TRUE(s.open(path));
        EXPECT_EQ(s.getInt("after"), 42);
        // Using and reopening the new store must leave the moved file as it was.
        EXPECT_EQ(readBytes(dir.file(asides[0])), damaged);
    }
}

TEST(Store, EmptyFileIsAFreshStoreNotDamage) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    // SQLite takes a file of zero length for an empty database, so this has to open without an
    // error line and without a moved file.
    writeBytes(path, "");
    engine::LogCapture log;
    Store s;
    ASSERT_TRUE(s.open(path));
    s.setInt("coins", 3);
    for (auto& line : log.lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
    for (auto& name : dir.entries()) EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
}

TEST(Store, UnusablePathFailsWithAClearMessage) {
    TempDir dir;
    writeBytes(dir.file("plain-file"), "I am a file");
    fs::create_directory(dir.file("folder"));
    struct Case {
        std::string path;
        std::string reason;  // part of the message
    };
    // The second case fails at a parent two levels up, and the message has to name that parent and
    // not just the requested path.
    const Case cases[] = {
        {dir.file("plain-file/store.db"), "is not a folder"},
        {dir.file("plain-file/sub/store.db"), "plain-file' is not a folder"},
        {dir.file("missing/store.db"), "does not exist"},
        {dir.file("folder"), "is a folder"},
        {"", "path is empty"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto before = dir.entries();
        engine::LogCapture log;
        Store s;
        // Set before the failing open, to show that the failure does not discard values held in
        // memory.
        s.setInt("kept", 5);
        std::string error;
        EXPECT_FALSE(s.open(c.path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // An empty path would be found in any message, so the check would say nothing for that
        // case.
        if (!c.path.empty()) {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
        }
        // The logged line must contain the same text that the caller received.
        EXPECT_TRUE(logged(log, engine::LogLevel::Error, error));
        EXPECT_FALSE(s.isOpen());
        EXPECT_EQ(s.path(), "");
        // A failed open may not create the missing folder or leave a stray file.
        EXPECT_EQ(dir.entries(), before);
        // Still usable in memory, nothing lost.
        EXPECT_EQ(s.getInt("kept"), 5);
        s.setInt("later", 6);
        EXPECT_EQ(s.getInt("later"), 6);
        // Without an error string the call is just as safe.
        EXPECT_FALSE(s.open(c.path));
    }
}

TEST(Store, ValuesWrittenBeforeOpenAreSavedByIt) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    {
        Store s;
        ASSERT_TRUE(s.open(path));
        s.setInt("coins", 10);
        s.setInt("best", 99);
    }
    Store s;
    // When both sides hold a key, memory wins: 25 replaces the file's 10. "best" exists only in
    // the file and is taken as 99, and "remote_flag" exists only in memory and is added.
    s.setInt("coins", 25);  // newer than the file's
    s.setString("remote_flag", "on");
    ASSERT_TRUE(s.open(path));
    EXPECT_EQ(s.getInt("coins"), 25);
    EXPECT_EQ(s.getInt("best"), 99);
    EXPECT_EQ(s.getString("remote_flag"), "on");

    // Opened while the first store is still open, so the merged values must have been written
    // during that open and not at its close.
    Store again;
    ASSERT_TRUE(again.open(path));
    EXPECT_EQ(again.getInt("coins"), 25);
    EXPECT_EQ(again.getString("remote_flag"), "on");
}

TEST(Store, EveryWriteIsTraced) {
    std::vector<nlohmann::json> records;
    // The sink keeps store records only, so other traced events cannot upset the count of four.
    int sink = engine::Trace::addSink([&](const nlohmann::json& r) {
        if (r.value("type", "") == "store") records.push_back(r);
    });
    Store s;
    s.setInt("coins", 7);
    // 0.5 has an exact binary form, so the comparison as a double needs no tolerance.
    s.setFloat("volume", 0.5f);
    s.setString("name", "Ada");
    s.setInt("coins", 7);  // same value again is still a write
    // The sink refers to the local vector and must be gone before this function returns. The write
    // after it also shows that removal takes effect: there are four records, not five.
    engine::Trace::removeSink(sink);
    s.setInt("untraced", 1);

    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["key"], "coins");
    EXPECT_TRUE(records[0]["value"].is_number_integer());
    EXPECT_EQ(records[0]["value"], 7);
    EXPECT_EQ(records[1]["key"], "volume");
    EXPECT_TRUE(records[1]["value"].is_number_float());
    EXPECT_EQ(records[1]["value"].get<double>(), 0.5);
    EXPECT_EQ(records[2]["key"], "name");
    EXPECT_EQ(records[2]["value"], "Ada");
    EXPECT_EQ(records[3]["key"], "coins");
}

TEST(Store, InstanceIsOneSharedStoreThatResets) {
    Store& store = Store::instance();
    // Other tests in the same process may have used the shared store, so the test first brings it
    // to a known state.
    store.resetForTests();
    EXPECT_EQ(&store, &Store::instance());
    EXPECT_FALSE(store.isOpen());

    TempDir dir;
    ASSERT_TRUE(store.open(dir.file("store.db")));
    store.setInt("coins", 4);
    EXPECT_EQ(Store::instance().getInt("coins"), 4);
    store.resetForTests();
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.hasKey("coins"));
    // Reset drops values from memory only; the file keeps them.
    ASSERT_TRUE(store.open(dir.file("store.db")));
    EXPECT_EQ(store.getInt("coins"), 4);
    // Closes the file before the temporary folder is deleted, and leaves no values for later
    // tests.
    store.resetForTests();
}

TEST(DataDir, PrepareCreatesTheFolderAndLeavesNothingBehind) {
    TempDir dir;
    std::string error;
    // Three levels that do not exist yet, so the parents have to be created as well.
    const std::string nested = dir.file("a/b/voltarine");
    ASSERT_TRUE(engine::prepareDataDir(nested, &error)) << error;
    EXPECT_TRUE(fs::is_directory(nested));
    // Whatever the call does to try out the folder, it must clean up after itself.
    EXPECT_TRUE(fs::is_empty(nested));
    // An existing folder with contents is fine and untouched.
    writeBytes(nested + "/store.db", "keep");
    ASSERT_TRUE(engine::prepareDataDir(nested, &error)) << error;
    // The exact listing shows that the existing file is still there and that nothing was added
    // beside it.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(nested), {}), std::vector<fs::path>{nested + "/store.db"});
    EXPECT_EQ(readBytes(nested + "/store.db"), "keep");
}

TEST(DataDir, PrepareRejectsUnusableFolders) {
    TempDir dir;
    writeBytes(dir.file("plain-file"), "I am a file");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.file("plain-file"), "not a folder"},
        {dir.file("plain-file/voltarine"), "cannot create it"},
        {"", "path is empty"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(engine::prepareDataDir(c.path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (!c.path.empty()) {
            // The path must appear in quotes, so the message stays readable when it contains
            // spaces.
            EXPECT_NE(error.find("'" + c.path + "'"), std::string::npos) << error;
        }
        // The error pointer is optional; null must not change the result.
        EXPECT_FALSE(engine::prepareDataDir(c.path, nullptr));
    }
    EXPECT_EQ(readBytes(dir.file("plain-file")), "I am a file");
}

TEST(DataDir, DefaultFollowsTheEnvironment) {
    struct Saved {
        const char* name;
        // Empty optional means unset, which is different from set to an empty text. Restoring
        // needs that difference.
        std::optional<std::string> value;
    };
    Saved saved[] = {{"XDG_DATA_HOME", {}}, {"HOME", {}}};
    // The text is copied into a string at once, because a later setenv may invalidate the pointer
    // from getenv.
    for (auto& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v;

    struct Case {
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME comes first. When it is unset, empty or relative, HOME is used
    // with .local/share, and without a usable HOME the folder lies under the current directory.
    const Case cases[] = {
        {"/xdg/data", "/home/ada", "/xdg/data/voltarine"},
        {std::nullopt, "/home/ada", "/home/ada/.local/share/voltarine"},
        {"", "/home/ada", "/home/ada/.local/share/voltarine"},
        {"relative/data", "/home/ada", "/home/ada/.local/share/voltarine"},
        {std::nullopt, "", "./voltarine-data"},
        {std::nullopt, std::nullopt, "./voltarine-data"},
    };
    auto set = [](const char* name, const std::optional<std::string>& v) {
        if (v) ::setenv(name, v->c_str(), 1);
        else ::unsetenv(name);
    };
    for (auto& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        // A failure here must not end the test: an assertion that returned early would skip the
        // restoring loop and leave the changed environment to later tests.
        EXPECT_EQ(engine::defaultDataDir(), c.expected)
            << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)") << " HOME=" << c.home.value_or("(unset)");
    }
    for (auto& s : saved) set(s.name, s.value);
}

// ---------------------------------------------------------------------------
// Whose file it is, writes that belong together, and writes the disk refuses.
namespace {

// Makes an SQLite file with `sql` run in it; true when it worked.
bool makeDatabase(const std::string& path, const std::string& sql) {
    // The SQL may hold several statements, which sqlite3_exec runs in turn. The handle is closed
    // on failure too, since a failed open can still allocate one.
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A value as another reader of the file sees it right now; nullopt when absent.
std::optional<int64_t> valueInFile(const std::string& path, const std::string& key) {
    // A new connection on each call sees committed data only, so a value still held back by a
    // batch or a failed write does not appear. A file or table that cannot be read also gives
    // nullopt.
    sqlite3* db = nullptr;
    std::optional<int64_t> v;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
            // The length of -1 reads the key up to its first NUL, which is enough for the plain
            // keys used here.
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
}

int64_t pragmaOf(const std::string& path, const char* pragma) {
    sqlite3* db = nullptr;
    int64_t v = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + pragma).c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
}

// Builds a table with one row but sets neither application_id nor user_version, so both stay 0.
// The closing semicolon lets tests append further statements.
constexpr const char* kOldLayout =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL CHECK(kind IN ('int', 'float', 'text')), "
    "value) WITHOUT ROWID; INSERT INTO kv VALUES('UnlockedLevels', 'int', 7);";

}  // namespace

TEST(Store, FilesOfOtherProgramsAreMovedAsideUntouched) {
    struct Case {
        const char* name;
        std::string sql;
        bool killed;  // its program was killed: its journal still holds the last writes
    };
    // These cases show that neither the table's name nor its columns suffice: one kv table has
    // other columns, and another has the right ones but a different application_id. The last case
    // also has a journal to be moved along.
    const Case cases[] = {
        {"other tables", "CREATE TABLE scores(player TEXT, points INT); INSERT INTO scores VALUES('ada', 3);", false},
        {"a kv table of another layout", "CREATE TABLE kv(k, v); INSERT INTO kv VALUES('UnlockedLevels', 9);", false},
        {"the same layout, marked by another program", std::string(kOldLayout) + "PRAGMA application_id=42;", false},
        {"another program's write-ahead journal",
         "PRAGMA journal_mode=WAL; CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('keep me');", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("store.db");
        if (c.killed) {
            // A normal close of the last connection would fold the journal into the file and
            // delete it. Killing the process leaves it behind with the last writes.
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                sqlite3* db = nullptr;
                sqlite3_open(path.c_str(), &db);
                sqlite3_exec(db, c.sql.c_str(), nullptr, nullptr, nullptr);
                raise(SIGKILL);
                _exit(3);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(fs::exists(path + "-wal"));
        } else {
            ASSERT_TRUE(makeDatabase(path, c.sql));
        }
        // Both files are read before the open, so any change made while finding out whose they are
        // will show.
        const std::string before = readBytes(path);
        const std::string journal = c.killed ? readBytes(path + "-wal") : "";

        engine::LogCapture log;
        Store s;
        std::string error;
        ASSERT_TRUE(s.open(path, &error)) << error;
        // Two of the cases hold a row under this very name; foreign values must not be taken over.
        EXPECT_FALSE(s.hasKey("UnlockedLevels"));
        std::vector<std::string> asides;
        for (auto& name : dir.entries())
            if (name.rfind("store.db.foreign-", 0) == 0 && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos)
                asides.push_back(name);
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_EQ(readBytes(dir.file(asides[0])), before) << "the other program's file was changed";
        if (c.killed) {
            // The journal has to follow under the new name plus "-wal", because SQLite finds it by
            // that name; otherwise the other program's last writes would be cut off from its file.
            EXPECT_EQ(readBytes(dir.file(asides[0]) + "-wal"), journal) << "its journal was changed";
        }
        EXPECT_TRUE(logged(log, engine::LogLevel::Error, "is not a store of this program"));
        EXPECT_TRUE(logged(log, engine::LogLevel::Error, asides[0]));

        s.setInt("coins", 5);
        s.close();
        // The file now at the path is a new one and must carry this program's mark, so the next
        // open recognises it.
        EXPECT_EQ(pragmaOf(path, "application_id"), Store::applicationId());
        EXPECT_EQ(readBytes(dir.file(asides[0])), before);
    }
}

TEST(Store, StoreOfTheUnmarkedLayoutIsKeptAndMarked) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    ASSERT_TRUE(makeDatabase(path, kOldLayout));
    engine::LogCapture log;
    Store s;
    ASSERT_TRUE(s.open(path));
    // The 7 comes from the row in kOldLayout, so the file was adopted with its content and not
    // replaced.
    EXPECT_EQ(s.getInt("UnlockedLevels"), 7);
    for (auto& line : log.lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
    s.close();
    // After the close neither journal files nor a moved copy may remain.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"store.db"}));
    EXPECT_EQ(pragmaOf(path, "application_id"), Store::applicationId());
    EXPECT_EQ(pragmaOf(path, "user_version"), Store::kLayoutVersion);
}

TEST(Store, StoreOfANewerLayoutIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    // Carries this program's own mark but a layout version one above the one known here.
    ASSERT_TRUE(makeDatabase(path, std::string(kOldLayout) + "PRAGMA application_id=" +
                                       std::to_string(Store::applicationId()) + "; PRAGMA user_version=" +
                                       std::to_string(Store::kLayoutVersion + 1) + ";"));
    const std::string before = readBytes(path);
    Store s;
    std::string error;
    // Unlike a foreign file, this one is not moved aside: the open fails and the file stays in
    // place for the newer program.
    EXPECT_FALSE(s.open(path, &error));
    EXPECT_NE(error.find("written by a newer version of the program"), std::string::npos) << error;
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"store.db"}));
}

TEST(Store, BatchedWritesReachTheFileTogether) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    Store s;
    ASSERT_TRUE(s.open(path));
    // Outside a batch the write is committed at once, which gives the other readers a known 100 to
    // see later.
    s.setInt("LevelPoints", 100);
    {
        Store::Batch together(s);
        s.setInt("LevelPoints", 235);
        {
            // The end of the inner batch must not commit; both values wait for the outer one.
            Store::Batch inner(s);
            s.setInt("UnlockedLevels", 3);
        }
        // Readable at once, but no other reader of the file sees either yet.
        EXPECT_EQ(s.getInt("UnlockedLevels"), 3);
        EXPECT_EQ(valueInFile(path, "LevelPoints"), 100);
        EXPECT_EQ(valueInFile(path, "UnlockedLevels"), std::nullopt);
    }
    // Once the outer batch is gone, a new reader sees both values.
    EXPECT_EQ(valueInFile(path, "LevelPoints"), 235);
    EXPECT_EQ(valueInFile(path, "UnlockedLevels"), 3);
}


TEST(Store, WritesTheDiskRefusesAreKeptAndSavedWhenItTakesThemAgain) {
    TempDir dir;
    const std::string path = dir.file("store.db");
    Store s;
    ASSERT_TRUE(s.open(path));
    // This first write also makes sure that the journal exists, since its size is read next.
    s.setInt("UnlockedLevels", 1);
    engine::LogCapture log;
    {
        // A commit appends at least one whole page to the journal, so 100 spare bytes are too few
        // and each write below is refused.
        testing_support::FileSizeLimit limit(fs::file_size(path + "-wal") + 100);
        s.setInt("UnlockedLevels", 2);
        {
            Store::Batch together(s);
            s.setInt("LevelPoints", 300);
            s.setInt("UnlockedLevels", 3);
        }
        s.setString("notification_data", std::string(20000, 'n'));
        EXPECT_EQ(s.getInt("UnlockedLevels"), 3);
        EXPECT_TRUE(s.savingFails());
        // Keys are counted, not writes: UnlockedLevels was set twice but counts once, beside
        // LevelPoints and notification_data.
        EXPECT_EQ(s.unsavedCount(), 3u);
        EXPECT_NE(s.saveFailure().find("file size limit"), std::string::npos) << s.saveFailure();
        EXPECT_FALSE(s.retrySaving());
        // The file still holds the last value that was committed, while the store itself already
        // answers 3.
        EXPECT_EQ(valueInFile(path, "UnlockedLevels"), 1);
        int errors = 0;
        // The comparison adds 1 for an error line and 0 for any other.
        for (auto& line : log.lines()) errors += line.level == engine::LogLevel::Error;
        EXPECT_EQ(errors, 1) << "one line per failing stretch";
        EXPECT_TRUE(logged(log, engine::LogLevel::Error, "could not save key 'UnlockedLevels'"));
        EXPECT_TRUE(logged(log, engine::LogLevel::Error, "file size limit"));
    }
    // The limit ended with the block above, so one retry can now write all three waiting keys.
    EXPECT_TRUE(s.retrySaving());
    EXPECT_FALSE(s.savingFails());
    EXPECT_EQ(s.unsavedCount(), 0u);
    EXPECT_TRUE(logged(log, engine::LogLevel::Warning, "works again"));
    s.close();
    ASSERT_TRUE(s.open(path));
    EXPECT_EQ(s.getInt("UnlockedLevels"), 3);
    EXPECT_EQ(s.getInt("LevelPoints"), 300);
    EXPECT_EQ(s.getString("notification_data").size(), 20000u);
}
