// The routes of skymap-server over a Store. Stateless between requests: every reply comes from
// the store, so any number of servers can stand behind one load balancer on one database.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "http.h"

namespace skymap_server {

class Store;

struct RouteSettings {
    // Other users' stars in a reply: the most recent this many (the user's own always come whole).
    std::size_t otherStars = 1000;
};

// GET /starmap            the extra-content switch as plain text ("1" shows it)
// GET /star/getStar?uid=U the star document for U (JSON); without a uid: code 1
// GET /health             200 "ok" while the database answers, else 503 (for a load balancer)
// HEAD works wherever GET does. `log` hears what the operator should know (a repaired row, a
// store failure); replies never carry those texts.
HttpResponse Respond(const HttpRequest& request, Store& store, const RouteSettings& settings,
                     const std::function<void(const std::string&)>& log);

// The star document: code 0, data.userStar = the uid's stars, data.allStar = the latest of
// everybody else's. A text that is not valid UTF-8 is sent repaired (U+FFFD) and logged.
std::string StarDocument(const std::string& uid, Store& store, const RouteSettings& settings,
                         const std::function<void(const std::string&)>& log, bool& ok);

}  // namespace skymap_server
