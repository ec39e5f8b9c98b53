#include "store.h"

#include <sqlite3.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace skymap_server {
namespace {

// A prepared statement that finalises itself.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    void Text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT); }
    void Real(int i, double v) { sqlite3_bind_double(s, i, v); }
};

std::string Column(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE IF NOT EXISTS stars (id INTEGER PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid),"
    " name TEXT NOT NULL, ra REAL NOT NULL, dec REAL NOT NULL, mag REAL NOT NULL,"
    " constellation TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS stars_uid ON stars(uid);"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";

}  // namespace

Store::Store(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error_ = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(db_, 5000);  // add-star and serve may share the file
    char* msg = nullptr;
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error_ = msg ? msg : "cannot create the tables";
        sqlite3_free(msg);
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Store::~Store() { sqlite3_close(db_); }

std::string Store::AddStar(const StarInput& star) {
    if (!db_) return error_;
    if (star.uid.empty()) return "a uid is needed";
    if (star.name.empty()) return "a star name is needed";
    if (!std::isfinite(star.ra) || star.ra < 0 || star.ra >= 24) return "ra must be hours in 0..24";
    if (!std::isfinite(star.dec) || star.dec < -90 || star.dec > 90) return "dec must be degrees in -90..90";
    if (!std::isfinite(star.mag)) return "mag must be a number";
    std::lock_guard lock(mutex_);
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    Stmt user(db_, "INSERT OR IGNORE INTO users(uid) VALUES(?1)");
    user.Text(1, star.uid);
    Stmt add(db_, "INSERT INTO stars(uid, name, ra, dec, mag, constellation, description) VALUES(?1,?2,?3,?4,?5,?6,?7)");
    add.Text(1, star.uid);
    add.Text(2, star.name);
    add.Real(3, star.ra);
    add.Real(4, star.dec);
    add.Real(5, star.mag);
    add.Text(6, star.constellation);
    add.Text(7, star.desc);
    if (sqlite3_step(user.s) != SQLITE_DONE || sqlite3_step(add.s) != SQLITE_DONE) {
        std::string why = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return why;
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return {};
}

std::string Store::StarDocument(const std::string& uid) {
    nlohmann::json doc = {{"code", 0}, {"msg", "ok"}};
    nlohmann::json mine = nlohmann::json::array(), all = nlohmann::json::array();
    if (db_) {
        std::lock_guard lock(mutex_);
        Stmt q(db_, "SELECT uid, name, ra, dec, mag, constellation, description FROM stars ORDER BY id");
        while (sqlite3_step(q.s) == SQLITE_ROW) {
            nlohmann::json item = {{"ra", sqlite3_column_double(q.s, 2)},
                                   {"dec", sqlite3_column_double(q.s, 3)},
                                   {"mag", sqlite3_column_double(q.s, 4)},
                                   {"constellation", Column(q.s, 5)},
                                   {"starName", Column(q.s, 1)},
                                   {"starDesc", Column(q.s, 6)}};
            (!uid.empty() && Column(q.s, 0) == uid ? mine : all).push_back(std::move(item));
        }
    } else {
        doc = {{"code", 1}, {"msg", "the database is not open"}};
    }
    doc["data"] = {{"userStar", mine}, {"allStar", all}};
    return doc.dump();
}

std::string Store::StarmapSwitch() {
    if (!db_) return "0";
    std::lock_guard lock(mutex_);
    Stmt q(db_, "SELECT value FROM settings WHERE key = ?1");
    q.Text(1, "starmap");
    return sqlite3_step(q.s) == SQLITE_ROW ? Column(q.s, 0) : "0";
}

void Store::SetStarmapSwitch(const std::string& value) {
    if (!db_) return;
    std::lock_guard lock(mutex_);
    Stmt q(db_, "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    q.Text(1, "starmap");
    q.Text(2, value);
    sqlite3_step(q.s);
}

}  // namespace skymap_server
