#include "server.h"

#include <charconv>
#include <cmath>
#include <cstdio>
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

// The reply is written directly (not through a JSON tree): it is the hot path, a thousand items
// a request.
void AppendString(std::string& out, std::string_view text) {
    out += '"';
    size_t run = 0;  // start of the bytes that need no escape, appended in one go
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void AppendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";  // the module skips an item without a finite number
        return;
    }
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;  // shortest text that reads back exactly
    out.append(buf, end);
}

void AppendItem(std::string& out, const StarRow& row, const std::function<void(const std::string&)>& log) {
    auto text = [&](const std::string& t) {
        if (IsValidUtf8(t)) return AppendString(out, t);
        if (log) log("star " + std::to_string(row.id) + " holds text that is not UTF-8; sent repaired");
        AppendString(out, RepairUtf8(t));
    };
    out += "{\"ra\":";
    AppendNumber(out, row.ra);
    out += ",\"dec\":";
    AppendNumber(out, row.dec);
    out += ",\"mag\":";
    AppendNumber(out, row.mag);
    out += ",\"constellation\":";
    text(row.constellation);
    out += ",\"starName\":";
    text(row.name);
    out += ",\"starDesc\":";
    text(row.desc);
    out += '}';
}

void AppendList(std::string& out, const std::vector<StarRow>& rows,
                const std::function<void(const std::string&)>& log) {
    out += '[';
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        AppendItem(out, rows[i], log);
    }
    out += ']';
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
    std::string doc;
    doc.reserve(64 + (mine.size() + rest.size()) * 160);
    doc += "{\"code\":0,\"msg\":\"ok\",\"data\":{\"userStar\":";
    AppendList(doc, mine, log);
    doc += ",\"allStar\":";
    AppendList(doc, rest, log);
    doc += "}}";
    return doc;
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
