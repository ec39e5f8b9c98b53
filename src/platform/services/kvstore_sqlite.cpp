// The persistent store on SQLite: one table of typed values, every set durable when it returns.
#include "platform/services/kvstore.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/core/log.h"

namespace skymap {

// ---- SQLite store ---------------------------------------------------------------------------

namespace {
enum ValueType : int { kInt = 0, kFloat = 1, kString = 2 };

// Resets a statement on scope exit so it never holds a read lock between calls.
struct StatementUse {
    sqlite3_stmt* st;
    ~StatementUse() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

void BindKey(sqlite3_stmt* st, std::string_view key) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}
}  // namespace

struct SqliteKeyValueStore::Statements {
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* delAll = nullptr;
    ~Statements() {
        sqlite3_finalize(get);
        sqlite3_finalize(set);
        sqlite3_finalize(del);
        sqlite3_finalize(delAll);
    }
};

SqliteKeyValueStore::SqliteKeyValueStore(const std::string& path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](const char* what) {
        Log::Error(std::string("key-value store: cannot ") + what + " " + path + ": " +
                   (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        st_.reset();
        sqlite3_close(db);
        db_ = nullptr;
    };
    if (rc != SQLITE_OK) {
        fail("open");
        return;
    }
    sqlite3_busy_timeout(db, 2000);
    // WAL with FULL sync: each commit is fsynced before it returns. Where WAL is not possible
    // (some file systems) SQLite keeps its rollback journal, which FULL also makes durable.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db,
                     "PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("initialise");
        return;
    }

    st_ = std::make_unique<Statements>();
    const struct {
        sqlite3_stmt** out;
        const char* sql;
    } statements[] = {
        {&st_->get, "SELECT type, value FROM prefs WHERE key = ?1"},
        {&st_->set, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"},
        {&st_->del, "DELETE FROM prefs WHERE key = ?1"},
        {&st_->delAll, "DELETE FROM prefs"},
    };
    for (const auto& s : statements) {
        if (sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.out, nullptr) != SQLITE_OK) {
            fail("prepare statements for");
            return;
        }
    }
    db_ = db;
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    st_.reset();
    if (db_) sqlite3_close(db_);
}

namespace {
// Runs a prepared write; logs a failure (the key only, never the value).
void Step(sqlite3* db, sqlite3_stmt* st, std::string_view what, std::string_view key) {
    StatementUse use{st};
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        Log::Error(std::string("key-value store: ") + std::string(what) + " \"" + std::string(key) +
                   "\" failed: " + sqlite3_errmsg(db));
}
}  // namespace

int SqliteKeyValueStore::GetInt(std::string_view key, int defaultValue) {
    if (!db_) return defaultValue;
    StatementUse use{st_->get};
    BindKey(st_->get, key);
    if (sqlite3_step(st_->get) != SQLITE_ROW || sqlite3_column_int(st_->get, 0) != kInt) return defaultValue;
    return static_cast<int>(sqlite3_column_int64(st_->get, 1));
}

void SqliteKeyValueStore::SetInt(std::string_view key, int value) {
    if (!db_) return;
    BindKey(st_->set, key);
    sqlite3_bind_int(st_->set, 2, kInt);
    sqlite3_bind_int64(st_->set, 3, value);
    Step(db_, st_->set, "set", key);
}

float SqliteKeyValueStore::GetFloat(std::string_view key, float defaultValue) {
    if (!db_) return defaultValue;
    StatementUse use{st_->get};
    BindKey(st_->get, key);
    if (sqlite3_step(st_->get) != SQLITE_ROW || sqlite3_column_int(st_->get, 0) != kFloat) return defaultValue;
    return static_cast<float>(sqlite3_column_double(st_->get, 1));
}

void SqliteKeyValueStore::SetFloat(std::string_view key, float value) {
    if (!db_) return;
    BindKey(st_->set, key);
    sqlite3_bind_int(st_->set, 2, kFloat);
    sqlite3_bind_double(st_->set, 3, value);  // a float widens to double exactly
    Step(db_, st_->set, "set", key);
}

std::string SqliteKeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    if (!db_) return std::string(defaultValue);
    StatementUse use{st_->get};
    BindKey(st_->get, key);
    if (sqlite3_step(st_->get) != SQLITE_ROW || sqlite3_column_int(st_->get, 0) != kString)
        return std::string(defaultValue);
    const auto* text = static_cast<const char*>(sqlite3_column_blob(st_->get, 1));
    int bytes = sqlite3_column_bytes(st_->get, 1);
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

void SqliteKeyValueStore::SetString(std::string_view key, std::string_view value) {
    if (!db_) return;
    BindKey(st_->set, key);
    sqlite3_bind_int(st_->set, 2, kString);
    // Stored as a blob so any bytes (embedded NULs too) read back unchanged.
    sqlite3_bind_blob(st_->set, 3, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    Step(db_, st_->set, "set", key);
}

bool SqliteKeyValueStore::HasKey(std::string_view key) {
    if (!db_) return false;
    StatementUse use{st_->get};
    BindKey(st_->get, key);
    return sqlite3_step(st_->get) == SQLITE_ROW;
}

void SqliteKeyValueStore::DeleteKey(std::string_view key) {
    if (!db_) return;
    BindKey(st_->del, key);
    Step(db_, st_->del, "delete", key);
}

void SqliteKeyValueStore::DeleteAll() {
    if (!db_) return;
    Step(db_, st_->delAll, "delete", "*");
}

std::unique_ptr<IKeyValueStore> OpenKeyValueStoreFile(const std::string& path) {
    auto store = std::make_unique<SqliteKeyValueStore>(path);
    if (!store->isOpen()) return nullptr;
    return store;
}

}  // namespace skymap
