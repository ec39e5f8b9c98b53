// The server's database: users and their stars in one SQLite file. Every statement binds its
// values; no text from a request or a command line is ever spliced into SQL.
#pragma once

#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace skymap_server {

struct StarInput {
    std::string uid, name, desc, constellation;
    double ra = 0, dec = 0, mag = 0;  // hours, degrees, magnitude
};

class Store {
public:
    // Opens or creates the file; error() says why when it failed.
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool ok() const { return db_ != nullptr; }
    const std::string& error() const { return error_; }

    // Checks the values (ra 0..24, dec −90..90, finite magnitude, a uid and a name) and stores
    // the star; the user is created on first use. Empty text on success, else why not.
    std::string AddStar(const StarInput& star);
    // The reply document: code 0, data.userStar = the uid's stars, data.allStar = everybody
    // else's (so an owner's star is listed once).
    std::string StarDocument(const std::string& uid);
    // The text "/starmap" answers ("0" until set).
    std::string StarmapSwitch();
    void SetStarmapSwitch(const std::string& value);

private:
    sqlite3* db_ = nullptr;
    std::string error_;
    std::mutex mutex_;  // one connection, many server threads
};

}  // namespace skymap_server
