#include "platform/Store.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Trace.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// One row per key. `kind` says how to read `value`; the value column has no
// declared type so SQLite keeps each value exactly as bound (a float stays an
// 8-byte real, -0.0 included).
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv("
    "key TEXT PRIMARY KEY NOT NULL, "
    "kind TEXT NOT NULL CHECK(kind IN ('int', 'float', 'text')), "
    "value) WITHOUT ROWID";
constexpr const char* kSelectAll = "SELECT key, kind, value FROM kv";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO kv(key, kind, value) VALUES(?1, ?2, ?3)";

// Files SQLite keeps next to the store; they belong with it when it is moved
// aside or removed.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

// SQLite's message for `rc`, plus the operating system's reason when the
// failure came from the file system ("unable to open database file" alone
// does not say why).
std::string describe(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int primary = rc & 0xff;
    if (db && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
               primary == SQLITE_PERM || primary == SQLITE_FULL)) {
        if (int err = sqlite3_system_errno(db)) text += " (" + std::string(std::strerror(err)) + ")";
    }
    return text;
}

bool isDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool exec(sqlite3* db, const char* sql, int* rcOut = nullptr) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rcOut) *rcOut = rc;
    return rc == SQLITE_OK;
}

std::string columnText(sqlite3_stmt* s, int col) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// Binds one key and value to the prepared upsert and runs it.
int bindAndStep(sqlite3_stmt* stmt, const std::string& key, const std::variant<int, float, std::string>& value) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (auto* i = std::get_if<int>(&value)) {
        sqlite3_bind_text(stmt, 2, "int", -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 3, *i);
    } else if (auto* f = std::get_if<float>(&value)) {
        sqlite3_bind_text(stmt, 2, "float", -1, SQLITE_STATIC);
        // SQLite has no NaN (it would store NULL anyway); NULL in a float row
        // reads back as NaN.
        if (std::isnan(*f)) sqlite3_bind_null(stmt, 3);
        else sqlite3_bind_double(stmt, 3, static_cast<double>(*f));
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_text(stmt, 2, "text", -1, SQLITE_STATIC);
        sqlite3_bind_text64(stmt, 3, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string asideName(const std::string& path, const char* why) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string base = path + why + stamp;
    std::string name = base;
    std::error_code ec;
    for (int n = 2; fs::exists(name, ec) || fs::exists(name + "-wal", ec); ++n) name = base + "-" + std::to_string(n);
    return name;
}

void removeCreated(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    for (const char* s : kSidecars) fs::remove(path + s, ec);
}

// SQLite does not always keep the system's reason for a failed write (the
// error number is read after later calls changed it). The two usual reasons
// can be seen from outside: the process's file size limit and a full disk.
std::string environmentReason(const std::string& path) {
    std::error_code ec;
    uintmax_t largest = 0;
    for (const std::string& f : {path, path + "-wal", path + "-journal"}) {
        uintmax_t size = fs::file_size(f, ec);
        if (!ec) largest = std::max(largest, size);
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        largest + 65536 >= static_cast<uintmax_t>(limit.rlim_cur))
        return "the file size limit of " + std::to_string(limit.rlim_cur) + " bytes is reached";
    fs::path folder = fs::path(path).parent_path();
    struct statvfs fsInfo {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fsInfo) == 0 &&
        static_cast<uintmax_t>(fsInfo.f_bavail) * fsInfo.f_frsize < 65536)
        return "no space left on the device";
    return {};
}

// The program's mark in its store files: a hash of its identifier (FNV-1a),
// never 0, which SQLite files have by default.
int32_t identifierHash(const std::string& identifier) {
    uint32_t h = 2166136261u;
    for (unsigned char c : identifier) h = (h ^ c) * 16777619u;
    if (h == 0) h = 1;
    return static_cast<int32_t>(h);
}

// The first value of a one-row statement, as an integer; false with the
// result code when it cannot be read.
bool pragmaInt(sqlite3* db, const char* sql, sqlite3_int64& out, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    StmtPtr stmt(s);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return false;
    out = sqlite3_column_int64(stmt.get(), 0);
    rc = SQLITE_OK;
    return true;
}

}  // namespace

int32_t Store::applicationId() { return identifierHash(Application::identifier()); }

Store::Batch::Batch(Store& store) : store_(store) { ++store_.batchDepth_; }

Store::Batch::~Batch() {
    if (--store_.batchDepth_ > 0 || !store_.db_ || store_.unsaved_.empty()) return;
    const std::string names = store_.unsavedNames();
    store_.flush(store_.unsaved_.size() == 1 ? "key " + names : "the keys " + names + " written together");
}

std::string Store::unsavedNames() const {
    std::vector<std::string> keys(unsaved_.begin(), unsaved_.end());
    std::sort(keys.begin(), keys.end());
    std::string names;
    for (size_t i = 0; i < keys.size() && i < 5; ++i) names += (i ? ", " : "") + inQuotes(keys[i]);
    if (keys.size() > 5) names += ", ...";
    return names;
}

std::string Store::failureReason(int rc) const {
    std::string text = describe(db_, rc);
    int primary = rc & 0xff;
    if ((primary == SQLITE_IOERR || primary == SQLITE_FULL) && text.find('(') == std::string::npos) {
        if (std::string env = environmentReason(path_); !env.empty()) text += " (" + env + ")";
    }
    return text;
}

Store::~Store() { closeHandles(); }

Store& Store::instance() {
    static Store store;
    return store;
}

void Store::closeHandles() {
    if (upsert_) sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    // Closing the last connection checkpoints the journal into the main file.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Store::close() {
    if (db_ && !unsaved_.empty() && !retrySaving())
        Log::error("store: " + std::to_string(unsaved_.size()) + " value(s) could not be saved to " + inQuotes(path_) +
                   " before it closed: " + failure_);
    closeHandles();
    path_.clear();
    failing_ = false;
    failure_.clear();
}

bool Store::retrySaving() {
    if (!db_ || unsaved_.empty()) return true;
    return flush(std::to_string(unsaved_.size()) + " value(s) (" + unsavedNames() + ")");
}

void Store::resetForTests() {
    close();
    values_.clear();
    unsaved_.clear();
}

bool Store::open(const std::string& path, std::string* error) {
    close();
    auto fail = [&](const std::string& message) {
        Log::error(message);
        if (error) *error = message;
        return false;
    };
    if (path.empty()) return fail("cannot open the store: the file path is empty");
    const std::string head = "cannot open the store " + inQuotes(path) + ": ";

    // Check the folder first: SQLite only says "unable to open database file".
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    auto folderStatus = fs::status(folder, ec);
    if (!fs::exists(folderStatus)) {
        // Say which part is wrong: a missing folder, or a file in the way.
        fs::path existing = folder.parent_path();
        while (!existing.empty() && !fs::exists(existing, ec)) existing = existing.parent_path();
        if (!existing.empty() && !fs::is_directory(existing, ec))
            return fail(head + inQuotes(existing.string()) + " is not a folder");
        return fail(head + "the folder " + inQuotes(folder.string()) + " does not exist");
    }
    if (!fs::is_directory(folderStatus)) return fail(head + inQuotes(folder.string()) + " is not a folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return fail(head + "the folder " + inQuotes(folder.string()) + " is not writable (" + std::strerror(errno) + ")");
    auto fileStatus = fs::status(path, ec);
    bool existed = fs::exists(fileStatus);
    if (existed && fs::is_directory(fileStatus)) return fail(head + "it is a folder, not a file");
    if (existed && !fs::is_regular_file(fileStatus)) return fail(head + "it is not a regular file");

    std::string why;
    bool foreign = false;
    OpenResult result = openFile(path, why, foreign);
    if (result == OpenResult::Failed) {
        if (!existed) removeCreated(path);
        return fail(head + why);
    }
    if (result == OpenResult::NotAStore) {
        // Keep the damaged or foreign file for inspection and recovery: move
        // it (and the journal files that belong to it) aside, then start afresh.
        std::string aside = asideName(path, foreign ? ".foreign-" : ".corrupt-");
        const char* what = foreign ? "it is not a store of this program" : "it is damaged";
        fs::rename(path, aside, ec);
        if (ec) return fail(head + what + " (" + why + ") and could not be moved aside to " + inQuotes(aside) +
                            " (" + ec.message() + ")");
        for (const char* s : kSidecars) {
            std::error_code sideEc;
            if (fs::exists(path + s, sideEc)) fs::rename(path + s, aside + s, sideEc);
        }
        Log::error("store: " + inQuotes(path) + (foreign ? " is not a store of this program (" : " is damaged or not a store (") +
                   why + "); moved it to " + inQuotes(aside) + " and started a fresh store");
        std::string freshWhy;
        bool freshForeign = false;
        if (openFile(path, freshWhy, freshForeign) != OpenResult::Ok) {
            removeCreated(path);
            return fail(head + "a fresh store could not be started after moving the damaged file aside (" +
                        freshWhy + ")");
        }
    }
    path_ = path;
    Log::debug("store: opened " + inQuotes(path) + " (" + std::to_string(values_.size()) + " keys)");
    return true;
}

Store::OpenResult Store::openFile(const std::string& path, std::string& why, bool& foreign) {
    foreign = false;
    auto failure = [&](sqlite3* db, int rc, const char* what) {
        why = (rc & 0xff) == SQLITE_READONLY ? "the file is read-only (" + describe(db, rc) + ")"
                                              : std::string(what) + ": " + describe(db, rc);
        return isDamage(rc) ? OpenResult::NotAStore : OpenResult::Failed;
    };

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) return failure(db.get(), rc, "cannot open the file");
    sqlite3_extended_result_codes(db.get(), 1);
    // Another running copy of the game may hold the write lock for a moment.
    sqlite3_busy_timeout(db.get(), 2000);

    // Nothing is written before the file is known to be ours: a file of some
    // other program is moved aside as it was. Closing must not fold its
    // write-ahead journal into it either.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // This is also the first read of the file, so a file that is not a
    // database fails here.
    sqlite3_int64 appId = 0, layout = 0;
    if (!pragmaInt(db.get(), "PRAGMA application_id", appId, rc)) return failure(db.get(), rc, "cannot read the file");
    if (!pragmaInt(db.get(), "PRAGMA user_version", layout, rc)) return failure(db.get(), rc, "cannot read the file");
    std::vector<std::string> tables;
    {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db.get(), "SELECT type || ' ' || name FROM sqlite_master", -1, &s, nullptr);
        StmtPtr stmt(s);
        if (rc != SQLITE_OK) return failure(db.get(), rc, "cannot read the file");
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) tables.push_back(columnText(stmt.get(), 0));
        if (rc != SQLITE_DONE) return failure(db.get(), rc, "cannot read the file");
    }
    const sqlite3_int64 ours = applicationId();
    Identity identity = Identity::Foreign;
    if (appId == ours) {
        identity = layout > kLayoutVersion ? Identity::Newer : Identity::Ours;
    } else if (appId == 0 && tables.empty()) {
        identity = Identity::Empty;
    } else if (appId == 0 && tables.size() == 1 && tables[0] == "table kv") {
        // A store of the layout before stores were marked: the same one table.
        std::vector<std::string> columns;
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db.get(), "SELECT name FROM pragma_table_info('kv')", -1, &s, nullptr);
        StmtPtr stmt(s);
        if (rc != SQLITE_OK) return failure(db.get(), rc, "cannot read the file");
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) columns.push_back(columnText(stmt.get(), 0));
        if (rc != SQLITE_DONE) return failure(db.get(), rc, "cannot read the file");
        if (columns == std::vector<std::string>{"key", "kind", "value"}) identity = Identity::Legacy;
    }
    if (identity == Identity::Newer) {
        why = "it was written by a newer version of the program (layout " + std::to_string(layout) +
              "; this one knows up to " + std::to_string(kLayoutVersion) + ")";
        return OpenResult::Failed;
    }
    if (identity == Identity::Foreign) {
        std::string list;
        for (size_t i = 0; i < tables.size() && i < 5; ++i) list += (i ? ", " : "") + tables[i];
        if (tables.size() > 5) list += ", ...";
        why = "application id " + std::to_string(appId) + ", " +
              (tables.empty() ? std::string("no tables") : "holding " + list);
        foreign = true;
        return OpenResult::NotAStore;
    }

    // A damaged page would otherwise only show up at some later write.
    {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1)", -1, &s, nullptr);
        StmtPtr stmt(s);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) return failure(db.get(), rc, "cannot check the file");
        std::string verdict = columnText(stmt.get(), 0);
        if (verdict != "ok") {
            for (char& c : verdict)
                if (c == '\n') c = ' ';
            why = "integrity check failed: " + verdict;
            return OpenResult::NotAStore;
        }
    }
    // Ours: from here on the file is written, and closing checkpoints it.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    // Durability: WAL with synchronous=NORMAL. A commit is complete once its
    // frames are written to the -wal file, so the value is in the operating
    // system's hands when the setter returns and survives the process being
    // killed. The WAL is only fsynced at checkpoints, so a power cut may lose
    // the last few writes, but never corrupts the file. FULL would fsync on
    // every write, which on phone flash costs milliseconds and would hitch the
    // frames in which the game saves progress.
    {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db.get(), "PRAGMA journal_mode=WAL", -1, &s, nullptr);
        StmtPtr stmt(s);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) return failure(db.get(), rc, "cannot read the file");
        std::string mode = columnText(stmt.get(), 0);
        if (mode != "wal")
            Log::warning("store: " + inQuotes(path) + " could not use a write-ahead journal (journal mode is " + mode +
                         ")");
    }
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        why = "the file is read-only";
        return OpenResult::Failed;
    }
    if (!exec(db.get(), "PRAGMA synchronous=NORMAL", &rc)) return failure(db.get(), rc, "cannot set up the file");

    if (!exec(db.get(), kCreateTable, &rc)) return failure(db.get(), rc, "cannot create the table");
    if (appId != ours || layout != kLayoutVersion) {
        const std::string mark = "PRAGMA application_id=" + std::to_string(ours) +
                                 "; PRAGMA user_version=" + std::to_string(kLayoutVersion);
        if (!exec(db.get(), mark.c_str(), &rc)) return failure(db.get(), rc, "cannot mark the file as a store");
        if (identity == Identity::Legacy) Log::debug("store: marked " + inQuotes(path) + " as this program's store");
    }

    std::unordered_map<std::string, Value> loaded;
    {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db.get(), kSelectAll, -1, &s, nullptr);
        StmtPtr stmt(s);
        if (rc != SQLITE_OK) {
            // A database with a "kv" table of some other layout.
            if ((rc & 0xff) == SQLITE_ERROR) {
                why = "unexpected table layout: " + describe(db.get(), rc);
                return OpenResult::NotAStore;
            }
            return failure(db.get(), rc, "cannot read the values");
        }
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            std::string key = columnText(stmt.get(), 0);
            std::string kind = columnText(stmt.get(), 1);
            int type = sqlite3_column_type(stmt.get(), 2);
            const char* problem = nullptr;
            if (kind == "int") {
                sqlite3_int64 v = sqlite3_column_int64(stmt.get(), 2);
                if (type == SQLITE_INTEGER && v >= std::numeric_limits<int>::min() &&
                    v <= std::numeric_limits<int>::max())
                    loaded[key] = static_cast<int>(v);
                else problem = "not a 32-bit integer";
            } else if (kind == "float") {
                if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
                    loaded[key] = static_cast<float>(sqlite3_column_double(stmt.get(), 2));
                else if (type == SQLITE_NULL) loaded[key] = std::numeric_limits<float>::quiet_NaN();
                else problem = "not a number";
            } else if (kind == "text") {
                if (type == SQLITE_TEXT) loaded[key] = columnText(stmt.get(), 2);
                else problem = "not a text";
            } else {
                problem = "unknown kind";
            }
            // The row stays in the file untouched until the key is written again.
            if (problem)
                Log::warning("store: ignoring key " + inQuotes(key) + " in " + inQuotes(path) + ": " + problem +
                             " (kind " + inQuotes(kind) + ")");
        }
        if (rc != SQLITE_DONE) return failure(db.get(), rc, "cannot read the values");
    }

    sqlite3_stmt* upsert = nullptr;
    rc = sqlite3_prepare_v2(db.get(), kUpsert, -1, &upsert, nullptr);
    StmtPtr upsertPtr(upsert);
    if (rc != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_ERROR) {
            why = "unexpected table layout: " + describe(db.get(), rc);
            return OpenResult::NotAStore;
        }
        return failure(db.get(), rc, "cannot prepare writing");
    }

    // Values written while no file was open are newer than the file's: save
    // them now, all or none, so opening fails cleanly if the file can't be
    // written.
    if (!unsaved_.empty()) {
        if (!exec(db.get(), "BEGIN IMMEDIATE", &rc)) return failure(db.get(), rc, "cannot write to the file");
        for (const auto& key : unsaved_) {
            rc = bindAndStep(upsert, key, values_.at(key));
            if (rc != SQLITE_OK) {
                OpenResult r = failure(db.get(), rc, "cannot write to the file");
                exec(db.get(), "ROLLBACK");
                return r;
            }
            loaded[key] = values_.at(key);
        }
        if (!exec(db.get(), "COMMIT", &rc)) {
            OpenResult r = failure(db.get(), rc, "cannot write to the file");
            exec(db.get(), "ROLLBACK");
            return r;
        }
        Log::debug("store: saved " + std::to_string(unsaved_.size()) + " values written before " + inQuotes(path) +
                   " was open");
        unsaved_.clear();
    }

    values_ = std::move(loaded);
    db_ = db.release();
    upsert_ = upsertPtr.release();
    return OpenResult::Ok;
}

bool Store::saveUnsaved(std::string& why) {
    bool batch = unsaved_.size() > 1;
    int rc = SQLITE_OK;
    if (batch && !exec(db_, "BEGIN IMMEDIATE", &rc)) {
        why = failureReason(rc);
        return false;
    }
    for (const auto& key : unsaved_) {
        rc = bindAndStep(upsert_, key, values_.at(key));
        if (rc != SQLITE_OK) {
            why = failureReason(rc);
            if (batch) exec(db_, "ROLLBACK");
            return false;
        }
    }
    if (batch && !exec(db_, "COMMIT", &rc)) {
        why = failureReason(rc);
        exec(db_, "ROLLBACK");
        return false;
    }
    unsaved_.clear();
    return true;
}

bool Store::flush(const std::string& cause) {
    if (!db_ || unsaved_.empty()) return true;
    std::string why;
    size_t pending = unsaved_.size();
    if (saveUnsaved(why)) {
        if (failing_)
            Log::warning("store: saving to " + inQuotes(path_) + " works again (" + std::to_string(pending) +
                         " value(s) saved)");
        failing_ = false;
        failure_.clear();
        return true;
    }
    failure_ = why;
    if (!failing_) {
        // Logged once per failing stretch; the values stay readable in
        // memory and are saved with the next write or retry that succeeds.
        Log::error("store: could not save " + cause + " to " + inQuotes(path_) + ": " + why +
                   "; keeping it in memory and trying again");
        failing_ = true;
    }
    return false;
}

void Store::write(const std::string& key, Value value) {
    values_[key] = std::move(value);
    unsaved_.insert(key);
    // Anything an earlier write failed to save goes along with this one.
    if (db_ && batchDepth_ == 0) flush("key " + inQuotes(key));
    if (Trace::enabled()) {
        const Value& v = values_.at(key);
        nlohmann::json json = std::visit([](const auto& x) { return nlohmann::json(x); }, v);
        Trace::emit("store", {{"key", key}, {"value", std::move(json)}});
    }
}

int Store::getInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<int>(&it->second);
    return v ? *v : def;
}

float Store::getFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : def;
}

std::string Store::getString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : def;
}

bool Store::hasKey(const std::string& key) const { return values_.count(key) > 0; }

std::vector<Store::Entry> Store::entries() const {
    std::vector<Entry> out(values_.begin(), values_.end());
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    return out;
}

void Store::setInt(const std::string& key, int value) { write(key, value); }
void Store::setFloat(const std::string& key, float value) { write(key, value); }
void Store::setString(const std::string& key, const std::string& value) { write(key, value); }

}  // namespace engine
