// libFuzzer target: the bytes a client sends skymap-server on one connection. They go through the
// request reader as the front reads them (request after request, small limits), and every whole
// request is answered from a store in memory holding a few stars; the reply is serialised.
#include <cstdint>
#include <string>
#include <string_view>

#include "http.h"
#include "server.h"
#include "store.h"

namespace {
skymap_server::Store& Stars() {
    static std::unique_ptr<skymap_server::Store> store = [] {
        skymap_server::StoreStatus status;
        auto s = skymap_server::OpenSqliteStore(":memory:", 1, status);
        if (!s) std::abort();
        s->AddStar({"alice", "爱丽丝之星", "送给爱丽丝", "Ori", 5.59, -5.39, 2.4});
        s->AddStar({"bob", "Bob", "for Bob", "", 18.6, 38.8, 2.6});
        s->SetStarmapSwitch("1");
        return s;
    }();
    return *store;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skymap_server::Store& store = Stars();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    skymap_server::HttpLimits limits;
    limits.maxHeadBytes = 2048;
    limits.maxBodyBytes = 256;
    limits.maxHeaders = 16;
    skymap_server::RouteSettings routes;
    routes.otherStars = 1;
    for (int requests = 0; requests < 8 && !in.empty(); ++requests) {
        skymap_server::HttpRequest req;
        const skymap_server::HeadResult r = skymap_server::ParseHead(in, limits, req);
        if (r.state != skymap_server::HeadState::Done) break;
        if (r.headBytes > in.size() || req.contentLength > limits.maxBodyBytes) std::abort();
        const std::size_t whole = r.headBytes + req.contentLength;
        if (whole > in.size()) break;
        in.remove_prefix(whole);
        const skymap_server::HttpResponse res = skymap_server::Respond(req, store, routes, nullptr);
        const std::string bytes = skymap_server::Serialize(res, req.keepAlive, req.method == "HEAD");
        if (bytes.rfind("HTTP/1.1 ", 0) != 0) std::abort();
        if (res.status == 200 && req.path == "/star/getStar" && !skymap_server::IsValidUtf8(res.body)) std::abort();
        if (!req.keepAlive) break;
    }
    return 0;
}
