#include "platform/services/web.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "platform/core/log.h"
#include "platform/services/settings.h"

namespace skymap {

namespace {

// An error text may quote the address; the query (tokens, keys) never leaves.
std::string Scrub(std::string error, const std::string& url) {
    auto q = url.find_first_of("?#");
    if (q != std::string::npos && q + 1 < url.size()) {
        std::string query = url.substr(q + 1);
        for (size_t p; (p = error.find(query)) != std::string::npos;) error.replace(p, query.size(), "<hidden>");
    }
    return error;
}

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

// ---- libcurl transport ------------------------------------------------------------------------

namespace {
constexpr size_t kMaxBody = 64u << 20;  // a reply larger than this is refused, not buffered

struct Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    std::string url;
    std::string body;
    bool tooLarge = false;
    char errbuf[CURL_ERROR_SIZE] = {};
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > kMaxBody) {
        t->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}
}  // namespace

struct CurlWebTransport::Impl {
    CURLM* multi = nullptr;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
    std::vector<std::pair<std::uint64_t, WebResult>> failedAtStart;

    void Remove(std::map<std::uint64_t, std::unique_ptr<Transfer>>::iterator it) {
        curl_multi_remove_handle(multi, it->second->easy);
        curl_easy_cleanup(it->second->easy);
        transfers.erase(it);
    }
};

CurlWebTransport::CurlWebTransport() : impl_(new Impl) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (initialised) impl_->multi = curl_multi_init();
    if (!impl_->multi) Log::Error("web: libcurl could not be initialised; every request will fail");
}

CurlWebTransport::~CurlWebTransport() {
    while (!impl_->transfers.empty()) impl_->Remove(impl_->transfers.begin());
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    delete impl_;
}

void CurlWebTransport::Begin(std::uint64_t id, const std::string& url, double timeoutSeconds) {
    CURL* easy = impl_->multi ? curl_easy_init() : nullptr;
    if (!easy) {
        impl_->failedAtStart.emplace_back(id, WebResult{false, 0, "libcurl unavailable", {}});
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->easy = easy;
    t->url = url;
    long timeoutMs = static_cast<long>(std::ceil(timeoutSeconds * 1000.0));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 15000L));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // Only web addresses, also after a redirect (no file://, no other schemes).
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "skymap");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);
    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        impl_->failedAtStart.emplace_back(id, WebResult{false, 0, "libcurl could not start the request", {}});
        return;
    }
    impl_->transfers.emplace(id, std::move(t));
}

void CurlWebTransport::Cancel(std::uint64_t id) {
    auto it = impl_->transfers.find(id);
    if (it != impl_->transfers.end()) impl_->Remove(it);
    std::erase_if(impl_->failedAtStart, [&](const auto& f) { return f.first == id; });
}

void CurlWebTransport::Poll(std::vector<std::pair<std::uint64_t, WebResult>>& finished) {
    for (auto& f : impl_->failedAtStart) finished.push_back(std::move(f));
    impl_->failedAtStart.clear();
    if (!impl_->multi || impl_->transfers.empty()) return;

    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(impl_->transfers.begin(), impl_->transfers.end(),
                               [&](const auto& kv) { return kv.second->easy == msg->easy_handle; });
        if (it == impl_->transfers.end()) continue;
        Transfer& t = *it->second;
        WebResult r;
        CURLcode code = msg->data.result;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
        r.text = std::move(t.body);
        if (code != CURLE_OK) {
            r.error = t.tooLarge ? std::string("response too large") : std::string(curl_easy_strerror(code));
            if (!t.tooLarge && t.errbuf[0]) r.error += std::string(": ") + t.errbuf;
            r.error = Scrub(std::move(r.error), t.url);
        } else if (r.status < 200 || r.status > 299) {
            r.error = "HTTP " + std::to_string(r.status);
        } else {
            r.ok = true;
        }
        finished.emplace_back(t.id, std::move(r));
        impl_->Remove(it);
    }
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
    std::unique_ptr<CurlWebTransport> curl;
    double (*now)() = &SteadyNow;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Pending> pending;
    std::vector<std::pair<std::uint64_t, WebResult>> finished;  // reused every frame
    std::vector<std::pair<Pending, WebResult>> completing;

    IWebTransport& Transport() {
        if (transport) return *transport;
        if (!curl) curl = std::make_unique<CurlWebTransport>();
        return *curl;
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
        IWebTransport* old = s.transport ? s.transport : s.curl.get();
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
