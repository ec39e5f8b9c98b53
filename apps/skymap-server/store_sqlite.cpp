// The SQLite store: one file, a connection per worker (WAL lets readers run beside the writer).
#include <sqlite3.h>

#include <string_view>

#include "store.h"
#include "store_pool.h"

namespace skymap_server {
namespace {

constexpr int kBusyWaitMs = 5000;  // add-star and serve may share the file

constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE IF NOT EXISTS stars (id INTEGER PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid),"
    " name TEXT NOT NULL, ra REAL NOT NULL, dec REAL NOT NULL, mag REAL NOT NULL,"
    " constellation TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '');"
    // An index on uid sorts by (uid, id) as well: the id is the row id.
    "CREATE INDEX IF NOT EXISTS stars_uid ON stars(uid);"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

// "what: why" built by appending (gcc 12 warns falsely on a chain of operator+ here).
std::string Join(std::string_view what, std::string_view why) {
    std::string s;
    s.reserve(what.size() + 2 + why.size());
    s.append(what).append(": ").append(why);
    return s;
}

StoreStatus Failure(sqlite3* db, const char* doing) {
    const int code = db ? sqlite3_errcode(db) & 0xFF : SQLITE_CANTOPEN;
    std::string why = Join(doing, db ? sqlite3_errmsg(db) : "out of memory");
    switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return StoreStatus::Error(StoreStatus::Busy, why);
        case SQLITE_READONLY: return StoreStatus::Error(StoreStatus::ReadOnly, why);
        case SQLITE_FULL:
        case SQLITE_IOERR: return StoreStatus::Error(StoreStatus::Full, why);
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return StoreStatus::Error(StoreStatus::Unavailable, why);
        default: return StoreStatus::Error(StoreStatus::Failed, why);
    }
}

// A prepared statement that finalises itself; ok() is false when it did not compile.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return rc_ == SQLITE_OK && s_; }
    void Text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void Real(int i, double v) { sqlite3_bind_double(s_, i, v); }
    void Int(int i, long long v) { sqlite3_bind_int64(s_, i, v); }
    int Step() { return ok() ? sqlite3_step(s_) : rc_; }
    std::string Column(int i) const {
        const auto* t = static_cast<const char*>(sqlite3_column_blob(s_, i));
        return t ? std::string(t, size_t(sqlite3_column_bytes(s_, i))) : std::string();
    }
    double Double(int i) const { return sqlite3_column_double(s_, i); }
    long long Int64(int i) const { return sqlite3_column_int64(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::unique_ptr<Connection> Connect(const std::string& path, StoreStatus* status) {
    auto c = std::make_unique<Connection>();
    if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (status)
            *status = StoreStatus::Error(StoreStatus::Unavailable,
                                         Join("cannot open " + path, c->db ? sqlite3_errmsg(c->db) : "out of memory"));
        return nullptr;
    }
    sqlite3_busy_timeout(c->db, kBusyWaitMs);
    return c;
}

// Reads the rows of a star query into `out`; false on an error.
bool ReadRows(Stmt& q, std::vector<StarRow>& out) {
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        StarRow r;
        r.id = q.Int64(0);
        r.name = q.Column(1);
        r.ra = q.Double(2);
        r.dec = q.Double(3);
        r.mag = q.Double(4);
        r.constellation = q.Column(5);
        r.desc = q.Column(6);
        out.push_back(std::move(r));
    }
    return rc == SQLITE_DONE;
}

class SqliteStore final : public Store {
public:
    SqliteStore(std::string path, int connections)
        : path_(std::move(path)), pool_(connections, [this] { return Connect(path_, nullptr); }) {}

    StoreStatus Init() {
        StoreStatus status;
        auto c = Connect(path_, &status);
        if (!c) return status;
        char* msg = nullptr;
        if (sqlite3_exec(c->db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
            StoreStatus s = Failure(c->db, "cannot create the tables");
            sqlite3_free(msg);
            return s;
        }
        pool_.Give(std::move(c));
        return {};
    }

    StoreStatus AddStar(const StarInput& star) override {
        if (std::string why = CheckStar(star); !why.empty()) return StoreStatus::Error(StoreStatus::Invalid, why);
        auto c = pool_.Acquire();
        if (!c) return StoreStatus::Error(StoreStatus::Unavailable, "cannot open " + path_);
        sqlite3* db = c->db;
        // Every step is checked, the commit too: a write that did not reach the file is an error.
        if (!Exec(db, "BEGIN IMMEDIATE")) return Failure(db, "cannot start the write");
        StoreStatus failed;
        {
            Stmt user(db, "INSERT OR IGNORE INTO users(uid) VALUES(?1)");
            user.Text(1, star.uid);
            Stmt add(db,
                     "INSERT INTO stars(uid, name, ra, dec, mag, constellation, description) "
                     "VALUES(?1,?2,?3,?4,?5,?6,?7)");
            add.Text(1, star.uid);
            add.Text(2, star.name);
            add.Real(3, star.ra);
            add.Real(4, star.dec);
            add.Real(5, star.mag);
            add.Text(6, star.constellation);
            add.Text(7, star.desc);
            if (user.Step() != SQLITE_DONE || add.Step() != SQLITE_DONE) failed = Failure(db, "cannot add the star");
        }
        if (failed.ok() && Exec(db, "COMMIT")) return {};
        if (failed.ok()) failed = Failure(db, "cannot commit the star");
        Exec(db, "ROLLBACK");
        return failed;
    }

    StoreStatus Stars(const std::string& uid, std::size_t others, std::vector<StarRow>& mine,
                      std::vector<StarRow>& rest) override {
        mine.clear();
        rest.clear();
        auto c = pool_.Acquire();
        if (!c) return StoreStatus::Error(StoreStatus::Unavailable, "cannot open " + path_);
        sqlite3* db = c->db;
        // One read transaction: both lists from the same moment.
        if (!Exec(db, "BEGIN")) return Failure(db, "cannot read the stars");
        bool ok;
        {
            Stmt own(db,
                     "SELECT id, name, ra, dec, mag, constellation, description FROM stars WHERE uid = ?1 ORDER BY id");
            own.Text(1, uid);
            Stmt all(db,
                     "SELECT * FROM (SELECT id, name, ra, dec, mag, constellation, description FROM stars"
                     " WHERE uid <> ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id");
            all.Text(1, uid);
            all.Int(2, static_cast<long long>(others));
            ok = ReadRows(own, mine) && ReadRows(all, rest);
        }
        StoreStatus status = ok ? StoreStatus{} : Failure(db, "cannot read the stars");
        Exec(db, ok ? "COMMIT" : "ROLLBACK");
        return status;
    }

    StoreStatus StarmapSwitch(std::string& value) override {
        std::string found(1, '0');
        auto c = pool_.Acquire();
        if (!c) return StoreStatus::Error(StoreStatus::Unavailable, "cannot open " + path_);
        Stmt q(c->db, "SELECT value FROM settings WHERE key = 'starmap'");
        const int rc = q.Step();
        if (rc == SQLITE_ROW) found = q.Column(0);
        else if (rc != SQLITE_DONE) return Failure(c->db, "cannot read the switch");
        value = std::move(found);
        return {};
    }

    StoreStatus SetStarmapSwitch(const std::string& value) override {
        auto c = pool_.Acquire();
        if (!c) return StoreStatus::Error(StoreStatus::Unavailable, "cannot open " + path_);
        Stmt q(c->db,
               "INSERT INTO settings(key, value) VALUES('starmap', ?1) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        q.Text(1, value);
        if (q.Step() != SQLITE_DONE) return Failure(c->db, "cannot set the switch");
        return {};
    }

    StoreStatus Ping() override {
        auto c = pool_.Acquire();
        if (!c) return StoreStatus::Error(StoreStatus::Unavailable, "cannot open " + path_);
        Stmt q(c->db, "SELECT count(*) FROM settings");
        if (q.Step() != SQLITE_ROW) return Failure(c->db, "the database does not answer");
        return {};
    }

private:
    std::string path_;
    ConnectionPool<Connection> pool_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int connections, StoreStatus& status) {
    // Memory statistics take one process-wide lock on every allocation, which the workers would
    // queue on; unused here. Only possible before SQLite's first use, so the result is ignored.
    static const int noStats = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)noStats;
    auto store = std::make_unique<SqliteStore>(path, connections);
    status = store->Init();
    if (!status.ok()) return nullptr;
    return store;
}

}  // namespace skymap_server
