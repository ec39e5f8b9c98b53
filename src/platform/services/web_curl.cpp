// The native web transport: libcurl's multi interface, advanced without blocking inside Poll.
#include "platform/services/web.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/core/log.h"

namespace skymap {

// ---- libcurl transport ------------------------------------------------------------------------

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
    if (t->body.size() + n > kMaxReplyBytes) {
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

std::unique_ptr<IWebTransport> CreatePlatformWebTransport() { return std::make_unique<CurlWebTransport>(); }

}  // namespace skymap
