// The device's persistent key-value store: progress, coins, settings and
// remote flags, as 32-bit integers, floats and texts, kept in one SQLite file
// in the data folder.
//
// Reads come from an in-memory copy; every write goes to that copy and, when a
// file is open, straight into the file as its own transaction, so a value is
// kept even if the process is killed the moment the setter returns. Writes
// that belong together are made under a Batch and reach the file in one
// transaction. Without an open file (the default, and what tests use) the
// store lives in memory only; values written then are carried into the file
// by the next open().
//
// A write the file refuses (the disk full, the file size limit reached) stays
// in memory, readable, and is saved again with the next write, by
// retrySaving() (the engine calls it every few seconds while saving fails)
// and when the store closes. The first failure of a stretch is logged with
// the system's reason.
//
// The file is marked as this program's store (SQLite's application id, from
// the program's identifier, and the layout's version in user_version). A file
// of another program in its place is moved aside untouched, as a damaged one
// is; a store of the earlier, unmarked layout is taken over and marked.
//
// Use it from the game thread only; it does no locking of its own.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // - A database of some other program (not marked as a store of this
    //   one, nor a store of the unmarked layout) is moved aside the same way,
    //   untouched, to "<path>.foreign-<timestamp>". Returns true.
    // - A store of a newer layout than this program knows is left alone and
    //   returns false.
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

    // While a Batch lives, writes only go to memory; when the outermost one
    // ends they are saved in one transaction: after a crash either all of
    // them are in the file or none is.
    class Batch {
    public:
        explicit Batch(Store& store = Store::instance());
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Store& store_;
    };

    // Saving state. While saving fails, the values not in the file stay in
    // memory and are saved by the next write or retrySaving() that succeeds.
    bool savingFails() const { return failing_; }
    // Why the last save failed, with the system's reason; empty while saving works.
    const std::string& saveFailure() const { return failure_; }
    // How many written values are not (yet) in the open file.
    size_t unsavedCount() const { return db_ ? unsaved_.size() : 0; }
    // Tries to save what is not in the file yet; true when nothing is left
    // unsaved (or no file is open).
    bool retrySaving();

    // The application id that marks this program's stores (from its identifier).
    static int32_t applicationId();
    // The version of the file's layout, kept in SQLite's user_version.
    static constexpr int kLayoutVersion = 1;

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

    enum class Identity { Ours, Legacy, Empty, Foreign, Newer };

    void write(const std::string& key, Value value);
    // Saves the unsaved values (one transaction), logging the first failure
    // of a stretch and the recovery.
    bool flush(const std::string& cause);
    OpenResult openFile(const std::string& path, std::string& why, bool& foreign);
    bool saveUnsaved(std::string& why);
    void closeHandles();
    std::string failureReason(int rc) const;
    // The keys not yet in the file, sorted and quoted (the first five).
    std::string unsavedNames() const;

    std::unordered_map<std::string, Value> values_;
    // Keys whose value in memory is not (yet) in the file: written while no
    // file was open, or a write the file refused. Saved at the next chance.
    std::unordered_set<std::string> unsaved_;
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    bool failing_ = false;  // the last write to the file failed (logged once)
    std::string failure_;
    int batchDepth_ = 0;
};

}  // namespace engine
