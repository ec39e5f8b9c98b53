// The web transport in a browser: the page's fetch. A request runs in the browser while frames go
// on; its end is handed to the transport from JavaScript and reported by the next Poll. The
// browser applies its own rules on top (CORS: a server of another origin must allow the page).
#include "platform/services/web.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace skymap {

namespace {

class FetchWebTransport;
FetchWebTransport* g_live = nullptr;

EM_JS(void, skymap_web_fetch_begin, (double id, const char* url, double timeoutMs, double maxBody), {
    const key = String(id);
    const done = (status, body, error) => {
        const live = Module.skymapFetches && Module.skymapFetches.get(key);
        if (!live) return;  // cancelled meanwhile
        Module.skymapFetches.delete(key);
        clearTimeout(live.timer);
        const b = body || new Uint8Array(0);
        const p = _malloc(b.length + 1);
        HEAPU8.set(b, p);
        HEAPU8[p + b.length] = 0;
        const e = error || "";
        const en = lengthBytesUTF8(e) + 1;
        const ep = _malloc(en);
        stringToUTF8(e, ep, en);
        Module._skymap_web_fetch_done(id, status, p, b.length, ep);
        _free(p);
        _free(ep);
    };
    Module.skymapFetches = Module.skymapFetches || new Map();
    const controller = typeof AbortController !== "undefined" ? new AbortController() : null;
    const live = { controller: controller, timer: 0 };
    Module.skymapFetches.set(key, live);
    // The module"s own time-out ends the request too; this one only frees the browser"s side.
    live.timer = setTimeout(() => { if (controller) controller.abort(); }, timeoutMs + 1000);
    let response = null;
    fetch(UTF8ToString(url), { method: "GET", redirect: "follow", signal: controller ? controller.signal : undefined })
        .then((r) => {
            response = r;
            const declared = Number(r.headers.get("Content-Length") || 0);
            if (declared > maxBody) throw new Error("response too large");
            return r.arrayBuffer();
        })
        .then((buf) => {
            if (buf.byteLength > maxBody) { done(response.status, null, "response too large"); return; }
            const ok = response.status >= 200 && response.status <= 299;
            done(response.status, new Uint8Array(buf), ok ? "" : "HTTP " + response.status);
        })
        .catch((err) => {
            // The browser does not say why a cross-origin or network request failed.
            const why = err && err.message === "response too large" ? "response too large"
                : "the browser could not fetch it (network, or the server does not allow this page: CORS)";
            done(response ? response.status : 0, null, why);
        });
});

EM_JS(void, skymap_web_fetch_cancel, (double id), {
    const key = String(id);
    const live = Module.skymapFetches && Module.skymapFetches.get(key);
    if (!live) return;
    Module.skymapFetches.delete(key);
    clearTimeout(live.timer);
    if (live.controller) live.controller.abort();
});

class FetchWebTransport final : public IWebTransport {
public:
    FetchWebTransport() { g_live = this; }
    ~FetchWebTransport() override {
        for (std::uint64_t id : open_) skymap_web_fetch_cancel(double(id));
        if (g_live == this) g_live = nullptr;
    }

    void Begin(std::uint64_t id, const std::string& url, double timeoutSeconds) override {
        // Only web addresses, as natively (no file:, data: or blob: reads through the module).
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            finished_.emplace_back(id, WebResult{false, 0, "only http and https addresses are fetched", {}});
            return;
        }
        open_.push_back(id);
        skymap_web_fetch_begin(double(id), url.c_str(), std::ceil(timeoutSeconds * 1000.0),
                               double(kMaxReplyBytes));
    }

    void Cancel(std::uint64_t id) override {
        if (std::erase(open_, id)) skymap_web_fetch_cancel(double(id));
        std::erase_if(finished_, [&](const auto& f) { return f.first == id; });
    }

    void Poll(std::vector<std::pair<std::uint64_t, WebResult>>& finished) override {
        for (auto& f : finished_) finished.push_back(std::move(f));
        finished_.clear();
    }

    void Done(std::uint64_t id, long status, const char* body, int size, const char* error) {
        if (!std::erase(open_, id)) return;
        WebResult r;
        r.status = status;
        r.text.assign(body, std::size_t(std::max(size, 0)));
        r.error = error ? error : "";
        r.ok = r.error.empty() && status >= 200 && status <= 299;
        finished_.emplace_back(id, std::move(r));
    }

private:
    std::vector<std::uint64_t> open_;
    std::vector<std::pair<std::uint64_t, WebResult>> finished_;
};

}  // namespace

std::unique_ptr<IWebTransport> CreatePlatformWebTransport() { return std::make_unique<FetchWebTransport>(); }

}  // namespace skymap

// Called from the page's JavaScript when a fetch ends (between frames: the page is one thread).
extern "C" EMSCRIPTEN_KEEPALIVE void skymap_web_fetch_done(double id, int status, const char* body, int size,
                                                             const char* error) {
    if (skymap::g_live) skymap::g_live->Done(std::uint64_t(id), status, body, size, error);
}
