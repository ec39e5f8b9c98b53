#include "store.h"

#include <cmath>

#include "http.h"

namespace skymap_server {

namespace {
std::string CheckText(const std::string& text, const char* what, std::size_t maxBytes) {
    if (text.size() > maxBytes) return std::string(what) + " is longer than " + std::to_string(maxBytes) + " bytes";
    if (text.find('\0') != std::string::npos) return std::string(what) + " holds a NUL character";
    if (!IsValidUtf8(text)) return std::string(what) + " is not valid UTF-8";
    return {};
}
}  // namespace

std::string CheckStar(const StarInput& star) {
    if (star.uid.empty()) return "a uid is needed";
    if (star.name.empty()) return "a star name is needed";
    if (!std::isfinite(star.ra) || star.ra < 0 || star.ra >= 24) return "ra must be hours in 0..24";
    if (!std::isfinite(star.dec) || star.dec < -90 || star.dec > 90) return "dec must be degrees in -90..90";
    if (!std::isfinite(star.mag) || star.mag < kMinMagnitude || star.mag > kMaxMagnitude)
        return "mag must be a magnitude in -30..30";
    for (const std::string& why : {CheckText(star.uid, "the uid", kMaxUidBytes),
                                   CheckText(star.name, "the name", kMaxNameBytes),
                                   CheckText(star.desc, "the description", kMaxDescBytes),
                                   CheckText(star.constellation, "the constellation", kMaxConstellationBytes)})
        if (!why.empty()) return why;
    return {};
}

bool IsPostgresAddress(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> OpenStore(const std::string& where, int connections, StoreStatus& status) {
    return IsPostgresAddress(where) ? OpenPostgresStore(where, connections, status)
                                    : OpenSqliteStore(where, connections, status);
}

}  // namespace skymap_server
