// The PostgreSQL store: several server processes, on several machines, share one database. A
// connection per worker; a broken one is reset once and the statement tried again.
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include "store.h"
#include "store_pool.h"

namespace skymap_server {
namespace {

// Servers starting together take turns creating the tables.
constexpr const char* kSchema =
    "SET client_min_messages = warning;"
    "SELECT pg_advisory_lock(72417);"
    "CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS stars (id BIGSERIAL PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid),"
    " name TEXT NOT NULL, ra DOUBLE PRECISION NOT NULL, dec DOUBLE PRECISION NOT NULL,"
    " mag DOUBLE PRECISION NOT NULL, constellation TEXT NOT NULL DEFAULT '',"
    " description TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS stars_uid ON stars(uid, id);"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "SELECT pg_advisory_unlock(72417);";

struct Connection {
    PGconn* pg = nullptr;
    ~Connection() { PQfinish(pg); }
};

class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return r_; }
    bool Is(ExecStatusType t) const { return r_ && PQresultStatus(r_) == t; }

private:
    PGresult* r_;
};

// libpq's messages end in a newline; the log line has its own.
std::string Message(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

StoreStatus Failure(PGconn* pg, const PGresult* r, const char* doing) {
    std::string why = std::string(doing) + ": " + Message(r ? PQresultErrorMessage(r) : PQerrorMessage(pg));
    if (!pg || PQstatus(pg) != CONNECTION_OK) return StoreStatus::Error(StoreStatus::Unavailable, why);
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string s = state ? state : "";
    if (s == "53100" || s.rfind("58", 0) == 0) return StoreStatus::Error(StoreStatus::Full, why);
    if (s == "25006") return StoreStatus::Error(StoreStatus::ReadOnly, why);
    if (s == "40001" || s == "40P01" || s == "55P03") return StoreStatus::Error(StoreStatus::Busy, why);
    if (s.rfind("22", 0) == 0) return StoreStatus::Error(StoreStatus::Invalid, why);
    if (s.rfind("08", 0) == 0 || s.rfind("57", 0) == 0) return StoreStatus::Error(StoreStatus::Unavailable, why);
    return StoreStatus::Error(StoreStatus::Failed, why);
}

std::unique_ptr<Connection> Connect(const std::string& address, StoreStatus* status) {
    auto c = std::make_unique<Connection>();
    // A host that does not answer, or a statement that stalls, must not hold a worker for minutes:
    // 5 s to connect and 10 s a statement, unless the address sets its own connect_timeout.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"5", address.c_str(), nullptr};
    c->pg = PQconnectdbParams(keys, values, 1);
    if (!c->pg || PQstatus(c->pg) != CONNECTION_OK) {
        // The message names the host and the reason, never the password.
        if (status)
            *status = StoreStatus::Error(StoreStatus::Unavailable,
                                         "cannot connect to PostgreSQL: " +
                                             Message(c->pg ? PQerrorMessage(c->pg) : "out of memory"));
        return nullptr;
    }
    PQsetClientEncoding(c->pg, "UTF8");
    PQclear(PQexec(c->pg, "SET statement_timeout = '10s'"));
    return c;
}

// Runs one statement with text parameters. A lost connection is reset once and the statement
// tried again, except inside a transaction (`retry` false), which the reset would have ended.
PGresult* Run(PGconn* pg, const char* sql, const std::vector<std::string>& params, bool retry = true) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string& p : params) {
        values.push_back(p.c_str());
        lengths.push_back(int(p.size()));
    }
    for (int attempt = 0;; ++attempt) {
        PGresult* r = PQexecParams(pg, sql, int(params.size()), nullptr, values.data(), lengths.data(), nullptr, 0);
        if (!retry || PQstatus(pg) == CONNECTION_OK || attempt > 0) return r;
        PQclear(r);
        PQreset(pg);
    }
}

std::string Num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void ReadRows(const PGresult* r, std::vector<StarRow>& out) {
    const int n = PQntuples(r);
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        StarRow row;
        row.id = std::strtoll(PQgetvalue(r, i, 0), nullptr, 10);
        row.name.assign(PQgetvalue(r, i, 1), size_t(PQgetlength(r, i, 1)));
        row.ra = std::strtod(PQgetvalue(r, i, 2), nullptr);
        row.dec = std::strtod(PQgetvalue(r, i, 3), nullptr);
        row.mag = std::strtod(PQgetvalue(r, i, 4), nullptr);
        row.constellation.assign(PQgetvalue(r, i, 5), size_t(PQgetlength(r, i, 5)));
        row.desc.assign(PQgetvalue(r, i, 6), size_t(PQgetlength(r, i, 6)));
        out.push_back(std::move(row));
    }
}

class PostgresStore final : public Store {
public:
    PostgresStore(std::string address, int connections)
        : address_(std::move(address)), pool_(connections, [this] { return Connect(address_, nullptr); }) {}

    StoreStatus Init() {
        StoreStatus status;
        auto c = Connect(address_, &status);
        if (!c) return status;
        // Several statements in one text: PQexec runs them in order and stops at the first error.
        Result r(PQexec(c->pg, kSchema));
        if (!r.Is(PGRES_TUPLES_OK) && !r.Is(PGRES_COMMAND_OK)) return Failure(c->pg, r.get(), "cannot create the tables");
        pool_.Give(std::move(c));
        return {};
    }

    StoreStatus AddStar(const StarInput& star) override {
        if (std::string why = CheckStar(star); !why.empty()) return StoreStatus::Error(StoreStatus::Invalid, why);
        auto c = pool_.Acquire();
        if (!c) return Unreachable();
        PGconn* pg = c->pg;
        {
            Result begin(Run(pg, "BEGIN", {}));
            if (!begin.Is(PGRES_COMMAND_OK)) return Failure(pg, begin.get(), "cannot start the write");
        }
        Result user(Run(pg, "INSERT INTO users(uid) VALUES($1) ON CONFLICT DO NOTHING", {star.uid}, false));
        if (!user.Is(PGRES_COMMAND_OK)) return Abort(pg, user.get());
        Result add(Run(pg,
                       "INSERT INTO stars(uid, name, ra, dec, mag, constellation, description) "
                       "VALUES($1,$2,$3,$4,$5,$6,$7)",
                       {star.uid, star.name, Num(star.ra), Num(star.dec), Num(star.mag), star.constellation, star.desc},
                       false));
        if (!add.Is(PGRES_COMMAND_OK)) return Abort(pg, add.get());
        // A COMMIT of a failed transaction answers "ROLLBACK": only "COMMIT" means stored.
        Result commit(PQexec(pg, "COMMIT"));
        if (!commit.Is(PGRES_COMMAND_OK) || std::strcmp(PQcmdStatus(commit.get()), "COMMIT") != 0)
            return Failure(pg, commit.get(), "cannot commit the star");
        return {};
    }

    StoreStatus Stars(const std::string& uid, std::size_t others, std::vector<StarRow>& mine,
                      std::vector<StarRow>& rest) override {
        mine.clear();
        rest.clear();
        auto c = pool_.Acquire();
        if (!c) return Unreachable();
        // One statement, so both lists come from one snapshot; `mine` says which list a row is in.
        Result r(Run(c->pg,
                     "SELECT id, name, ra, dec, mag, constellation, description, true FROM stars"
                     " WHERE uid = $1"
                     " UNION ALL SELECT * FROM (SELECT id, name, ra, dec, mag, constellation, description, false"
                     " FROM stars WHERE uid <> $1 ORDER BY id DESC LIMIT $2) o"
                     " ORDER BY 8 DESC, 1",
                     {uid, std::to_string(others)}));
        if (!r.Is(PGRES_TUPLES_OK)) return Failure(c->pg, r.get(), "cannot read the stars");
        std::vector<StarRow> all;
        ReadRows(r.get(), all);
        for (int i = 0; i < PQntuples(r.get()); ++i)
            (PQgetvalue(r.get(), i, 7)[0] == 't' ? mine : rest).push_back(std::move(all[size_t(i)]));
        return {};
    }

    StoreStatus StarmapSwitch(std::string& value) override {
        std::string found(1, '0');
        auto c = pool_.Acquire();
        if (!c) return Unreachable();
        Result r(Run(c->pg, "SELECT value FROM settings WHERE key = 'starmap'", {}));
        if (!r.Is(PGRES_TUPLES_OK)) return Failure(c->pg, r.get(), "cannot read the switch");
        if (PQntuples(r.get()) > 0) found.assign(PQgetvalue(r.get(), 0, 0), size_t(PQgetlength(r.get(), 0, 0)));
        value = std::move(found);
        return {};
    }

    StoreStatus SetStarmapSwitch(const std::string& value) override {
        auto c = pool_.Acquire();
        if (!c) return Unreachable();
        Result r(Run(c->pg,
                     "INSERT INTO settings(key, value) VALUES('starmap', $1) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     {value}));
        if (!r.Is(PGRES_COMMAND_OK)) return Failure(c->pg, r.get(), "cannot set the switch");
        return {};
    }

    StoreStatus Ping() override {
        auto c = pool_.Acquire();
        if (!c) return Unreachable();
        Result r(Run(c->pg, "SELECT 1", {}));
        if (!r.Is(PGRES_TUPLES_OK)) return Failure(c->pg, r.get(), "the database does not answer");
        return {};
    }

private:
    static StoreStatus Abort(PGconn* pg, const PGresult* r) {
        StoreStatus s = Failure(pg, r, "cannot add the star");
        PQclear(PQexec(pg, "ROLLBACK"));
        return s;
    }
    StoreStatus Unreachable() const {
        return StoreStatus::Error(StoreStatus::Unavailable, "cannot connect to PostgreSQL");
    }

    std::string address_;
    ConnectionPool<Connection> pool_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& address, int connections, StoreStatus& status) {
    auto store = std::make_unique<PostgresStore>(address, connections);
    status = store->Init();
    if (!status.ok()) return nullptr;
    return store;
}

}  // namespace skymap_server
