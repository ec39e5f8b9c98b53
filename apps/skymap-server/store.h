// The server's database behind one narrow interface: users and their stars, and the extra-content
// switch. Two implementations: one SQLite file (the embedded default) and PostgreSQL through libpq,
// which several server processes can share. Every statement binds its values; no text from a
// request or a command line is ever spliced into SQL.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace skymap_server {

struct StarInput {
    std::string uid, name, desc, constellation;
    double ra = 0, dec = 0, mag = 0;  // hours, degrees, magnitude
};

// Longest texts a star may carry (bytes): with the others' part bounded, this keeps a reply far
// below what the module reads (4 MiB).
constexpr std::size_t kMaxUidBytes = 128, kMaxNameBytes = 128, kMaxDescBytes = 1024, kMaxConstellationBytes = 64;
// Magnitudes a star of a user may have (the Sun is −26.7).
constexpr double kMinMagnitude = -30, kMaxMagnitude = 30;

// Why the values cannot be stored (empty when they can): a uid and a name, ra in [0, 24) h, dec in
// [−90, 90]°, a magnitude in [−30, 30], texts of valid UTF-8 without NUL and within their lengths.
std::string CheckStar(const StarInput& star);

struct StarRow {
    long long id = 0;
    std::string name, desc, constellation;
    double ra = 0, dec = 0, mag = 0;
};

// How a store operation ended; the kind picks the command's exit status.
struct StoreStatus {
    enum Kind {
        Ok,
        Invalid,      // the values were refused
        Busy,         // locked by another writer; may work later
        ReadOnly,     // the database cannot be written
        Full,         // disk full or a write failed
        Unavailable,  // cannot open or reach the database
        Failed,       // anything else
    };
    Kind kind = Ok;
    std::string why;  // for the operator; never sent to a client
    bool ok() const { return kind == Ok; }
    static StoreStatus Error(Kind k, std::string why) { return {k, std::move(why)}; }
};

class Store {
public:
    virtual ~Store() = default;

    // Stores a star that passed CheckStar; the user is created on first use. Ok only once the
    // row is committed.
    virtual StoreStatus AddStar(const StarInput& star) = 0;
    // The uid's own stars, all of them, and the latest `others` stars of everyone else; both in
    // the order they were added.
    virtual StoreStatus Stars(const std::string& uid, std::size_t others, std::vector<StarRow>& mine,
                              std::vector<StarRow>& rest) = 0;
    // The text "/starmap" answers ("0" until set).
    virtual StoreStatus StarmapSwitch(std::string& value) = 0;
    virtual StoreStatus SetStarmapSwitch(const std::string& value) = 0;
    // Whether the database answers (the health route).
    virtual StoreStatus Ping() = 0;
};

// `where` is a SQLite file, or a PostgreSQL address ("postgresql://…" or "postgres://…").
// `connections` bounds the connections the store keeps open (one per server worker).
std::unique_ptr<Store> OpenStore(const std::string& where, int connections, StoreStatus& status);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int connections, StoreStatus& status);
std::unique_ptr<Store> OpenPostgresStore(const std::string& address, int connections, StoreStatus& status);
bool IsPostgresAddress(const std::string& where);

}  // namespace skymap_server
