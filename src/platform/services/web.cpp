#include "platform/services/web.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "platform/core/log.h"
#include "platform/services/settings.h"

namespace skymap {

namespace {

std::string FormatSeconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

}  // namespace

// ---- fake transport ---------------------------------------------------------------------------

void FakeWebTransport::Begin(std::uint64_t id, const std::string& url, double timeoutSeconds) {
    requests_.push_back({id, url, timeoutSeconds});
    open_.push_back({id, url, timeoutSeconds});
}

void FakeWebTransport::Cancel(std::uint64_t id) {
    std::erase_if(open_, [&](const Request& r) { return r.id == id; });
    std::erase_if(replies_, [&](const auto& r) { return r.first == id; });
}

bool FakeWebTransport::Reply(std::string_view url, WebResult result) {
    auto it = std::find_if(open_.begin(), open_.end(), [&](const Request& r) { return url.empty() || r.url == url; });
    if (it == open_.end()) return false;
    replies_.emplace_back(it->id, std::move(result));
    open_.erase(it);
    return true;
}

void FakeWebTransport::Poll(std::vector<std::pair<std::uint64_t, WebResult>>& finished) {
    if (handler_) {
        for (size_t i = 0; i < open_.size();) {
            if (auto r = handler_(open_[i].url)) {
                replies_.emplace_back(open_[i].id, std::move(*r));
                open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    for (auto& r : replies_) finished.push_back(std::move(r));
    replies_.clear();
}

// ---- requests ---------------------------------------------------------------------------------

namespace {

struct Pending {
    CompletionSource<WebResult> source;
    std::string url;
    double deadline = 0;
    double timeout = 0;
};

double SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct WebState {
    IWebTransport* transport = nullptr;
    std::unique_ptr<IWebTransport> platform;  // made on first use
    double (*now)() = &SteadyNow;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Pending> pending;
    std::vector<std::pair<std::uint64_t, WebResult>> finished;  // reused every frame
    std::vector<std::pair<Pending, WebResult>> completing;

    IWebTransport& Transport() {
        if (transport) return *transport;
        if (!platform) platform = CreatePlatformWebTransport();
        return *platform;
    }
};

WebState& State() {
    static WebState s;
    return s;
}

void Report(const Pending& p, const WebResult& r) {
    if (!r.ok) Log::Warning("web GET " + RedactUrl(p.url) + " failed: " + r.error);
}

// Completes outside any iteration of the pending map: a resumed task may start new requests.
void CompleteAll(WebState& s) {
    if (s.completing.empty()) return;
    auto completing = std::move(s.completing);
    s.completing.clear();
    for (auto& [p, r] : completing) {
        Report(p, r);
        p.source.TrySetResult(std::move(r));
    }
}

// Polled at the start of every task pass of the frame loop. A frame loop that also calls
// PollAll itself does no harm: a second poll finds nothing new.
void PollFromTaskPass() { WebRequest::PollAll(); }

}  // namespace

TaskOf<WebResult> WebRequest::Get(std::string url, double timeoutSeconds) {
    WebState& s = State();
    if (!(timeoutSeconds > 0)) timeoutSeconds = kDefaultTimeoutSeconds;
    std::uint64_t id = s.nextId++;
    Pending p;
    p.url = std::move(url);
    p.timeout = timeoutSeconds;
    p.deadline = s.now() + timeoutSeconds;
    auto task = p.source.Task();
    Log::Info("web GET " + RedactUrl(p.url));
    const std::string& stored = s.pending.emplace(id, std::move(p)).first->second.url;
    s.Transport().Begin(id, stored, timeoutSeconds);
    TaskScheduler::Get().SetPassHook(&PollFromTaskPass);
    return task;
}

void WebRequest::PollAll() {
    WebState& s = State();
    if (s.pending.empty()) return;
    s.finished.clear();
    s.Transport().Poll(s.finished);
    for (auto& [id, result] : s.finished) {
        auto it = s.pending.find(id);
        if (it == s.pending.end()) continue;
        s.completing.emplace_back(std::move(it->second), std::move(result));
        s.pending.erase(it);
    }
    s.finished.clear();
    double now = s.now();
    for (auto it = s.pending.begin(); it != s.pending.end();) {
        if (now < it->second.deadline) {
            ++it;
            continue;
        }
        s.Transport().Cancel(it->first);
        WebResult r;
        r.error = "timed out after " + FormatSeconds(it->second.timeout) + " s";
        s.completing.emplace_back(std::move(it->second), std::move(r));
        it = s.pending.erase(it);
    }
    CompleteAll(s);
}

size_t WebRequest::pendingCount() { return State().pending.size(); }

void WebRequest::CancelAll() {
    WebState& s = State();
    auto pending = std::move(s.pending);
    s.pending.clear();
    for (auto& [id, p] : pending) {
        s.Transport().Cancel(id);
        p.source.TrySetCanceled();
    }
}

void WebRequest::SetTransport(IWebTransport* transport) {
    WebState& s = State();
    if (transport != s.transport) {
        IWebTransport* old = s.transport ? s.transport : s.platform.get();
        for (auto& [id, p] : s.pending) {
            if (old) old->Cancel(id);
            WebResult r;
            r.error = "request abandoned: the web transport was replaced";
            s.completing.emplace_back(std::move(p), std::move(r));
        }
        s.pending.clear();
    }
    s.transport = transport;
    CompleteAll(s);
}

void WebRequest::SetTimeSource(double (*now)()) { State().now = now ? now : &SteadyNow; }

std::string WebRequest::EscapeURL(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace skymap
