// The device's persistent key-value store: progress, coins, settings and
// remote flags, as 32-bit integers, floats and texts, kept in one SQLite file
// in the data folder.
//
// Reads come from an in-memory copy; every write goes to that copy and, when a
// file is open, straight into the file as its own transaction, so a value is
// kept even if the process is killed the moment the setter returns. Without an
// open file (the default, and what tests use) the store lives in memory only;
// values written then are carried into the file by the next open().
//
// Use it from the game thread only; it does no locking of its own.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (or creates) the SQLite file at `path`, closing any file open
    // before. Never throws.
    // - A file that is corrupt or not a database is logged as an error, moved
    //   aside to "<path>.corrupt-<timestamp>" (never deleted) and replaced by a
    //   fresh store. Returns true.
    // - A path whose folder is missing or cannot be written, or whose file
    //   cannot be created or written, returns false with *error naming the path
    //   and the reason. A file this call created is removed again; the store
    //   stays in memory with its values.
    bool open(const std::string& path, std::string* error = nullptr);
    // Closes the file. The values stay readable; later writes are in memory
    // only until the next open() saves them.
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // The open file; empty when none is open.
    const std::string& path() const { return path_; }

    // A key read as a kind other than the one it holds returns the default.
    int getInt(const std::string& key, int def = 0) const;
    float getFloat(const std::string& key, float def = 0.0f) const;
    std::string getString(const std::string& key, const std::string& def = "") const;
    bool hasKey(const std::string& key) const;
    // Writing replaces both the value and the kind.
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);

    // Every key with its value, sorted by key (the session recorder's snapshot).
    using Entry = std::pair<std::string, std::variant<int, float, std::string>>;
    std::vector<Entry> entries() const;

    // The process-wide store the game uses. Before open() it is in-memory only.
    static Store& instance();
    // Drops every value and closes the file (tests).
    void resetForTests();

private:
    using Value = std::variant<int, float, std::string>;
    enum class OpenResult { Ok, NotAStore, Failed };

    void write(const std::string& key, Value value);
    OpenResult openFile(const std::string& path, std::string& why);
    bool saveUnsaved(std::string& why);
    void closeHandles();

    std::unordered_map<std::string, Value> values_;
    // Keys whose value in memory is not (yet) in the file: written while no
    // file was open, or a write the file refused. Saved at the next chance.
    std::unordered_set<std::string> unsaved_;
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    bool failing_ = false;  // the last write to the file failed (logged once)
};

}  // namespace engine
