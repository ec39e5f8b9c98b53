#include "server.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "store.h"

namespace skymap_server {
namespace {

using nlohmann::json;

HttpResponse Json(int status, const json& doc) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = doc.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

HttpResponse Text(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

json Item(const StarRow& row, const std::function<void(const std::string&)>& log) {
    auto text = [&](const std::string& t) {
        if (IsValidUtf8(t)) return t;
        if (log) log("star " + std::to_string(row.id) + " holds text that is not UTF-8; sent repaired");
        return RepairUtf8(t);
    };
    return {{"ra", row.ra},
            {"dec", row.dec},
            {"mag", row.mag},
            {"constellation", text(row.constellation)},
            {"starName", text(row.name)},
            {"starDesc", text(row.desc)}};
}

HttpResponse GetStar(const HttpRequest& req, Store& store, const RouteSettings& settings,
                     const std::function<void(const std::string&)>& log) {
    bool escapesOk = true;
    const std::optional<std::string> uid = QueryValue(req.query, "uid", escapesOk);
    if (!escapesOk) return Json(400, {{"code", 1}, {"msg", "the query has a broken escape"}});
    if (!uid) return Json(200, {{"code", 1}, {"msg", "uid is missing"}});
    if (!IsValidUtf8(*uid) || uid->find('\0') != std::string::npos)
        return Json(400, {{"code", 1}, {"msg", "uid is not valid UTF-8"}});
    bool ok = true;
    std::string doc = StarDocument(*uid, store, settings, log, ok);
    HttpResponse r;
    r.status = ok ? 200 : 503;
    r.contentType = "application/json; charset=utf-8";
    r.body = std::move(doc);
    return r;
}

}  // namespace

std::string StarDocument(const std::string& uid, Store& store, const RouteSettings& settings,
                         const std::function<void(const std::string&)>& log, bool& ok) {
    std::vector<StarRow> mine, rest;
    const StoreStatus s = store.Stars(uid, settings.otherStars, mine, rest);
    ok = s.ok();
    if (!ok) {
        if (log) log("cannot read the stars: " + s.why);
        return json{{"code", 1}, {"msg", "the star list is unavailable"}}.dump();
    }
    json userStar = json::array(), allStar = json::array();
    for (const StarRow& row : mine) userStar.push_back(Item(row, log));
    for (const StarRow& row : rest) allStar.push_back(Item(row, log));
    json doc = {{"code", 0}, {"msg", "ok"}, {"data", {{"userStar", std::move(userStar)}, {"allStar", std::move(allStar)}}}};
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpResponse Respond(const HttpRequest& req, Store& store, const RouteSettings& settings,
                     const std::function<void(const std::string&)>& log) {
    const bool known = req.path == "/star/getStar" || req.path == "/starmap" || req.path == "/health";
    if (!known) return Text(404, "not found\n");
    if (req.method != "GET" && req.method != "HEAD") {
        HttpResponse r = Text(405, "only GET and HEAD\n");
        r.extraHeaders.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    // A fault below is logged and answered as a plain 500; its text stays in the log.
    try {
        if (req.path == "/star/getStar") return GetStar(req, store, settings, log);
        if (req.path == "/starmap") {
            std::string value;
            const StoreStatus s = store.StarmapSwitch(value);
            if (!s.ok()) {
                if (log) log("cannot read the switch: " + s.why);
                return Text(503, "unavailable\n");
            }
            return Text(200, value);
        }
        const StoreStatus s = store.Ping();
        if (!s.ok()) {
            if (log) log("health: " + s.why);
            return Text(503, "unavailable\n");
        }
        return Text(200, "ok\n");
    } catch (const std::exception& e) {
        if (log) log(std::string("request failed: ") + e.what());
        return Text(500, "internal error\n");
    }
}

}  // namespace skymap_server
