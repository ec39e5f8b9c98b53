// Web GET requests for the frame loop: `WebResult r = co_await WebRequest::Get(url);`
// Requests run on a transport (libcurl's multi interface by default, a fake in tests) that is
// polled once per frame; a request that outlives its time-out ends with an error.
// Addresses are logged without their query (tokens and keys live there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/task.h"

namespace skymap {

struct WebResult {
    bool ok = false;     // the transfer completed with a 2xx status
    long status = 0;     // HTTP status; 0 when no response arrived
    std::string error;   // why it is not ok; empty when ok
    std::string text;    // the response body (also for error statuses)
};

class IWebTransport {
public:
    virtual ~IWebTransport() = default;
    // Begins a GET; its end is reported by a later Poll.
    virtual void Begin(std::uint64_t id, const std::string& url, double timeoutSeconds) = 0;
    // Forgets a request (its time-out passed); Poll reports nothing for it afterwards.
    virtual void Cancel(std::uint64_t id) = 0;
    // Advances the transfers without blocking and appends the requests that ended.
    virtual void Poll(std::vector<std::pair<std::uint64_t, WebResult>>& finished) = 0;
};

// A transport that never touches the network: replies come from a handler (called at the poll
// after Begin; nullopt leaves the request waiting) or are given later with Reply.
class FakeWebTransport final : public IWebTransport {
public:
    struct Request {
        std::uint64_t id;
        std::string url;
        double timeoutSeconds;
    };
    using Handler = std::function<std::optional<WebResult>(const std::string& url)>;

    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    // Answers the oldest open request for url (or any url when empty); false when none is open.
    bool Reply(std::string_view url, WebResult result);
    const std::vector<Request>& requests() const { return requests_; }  // every Begin, in order
    size_t openCount() const { return open_.size(); }

    void Begin(std::uint64_t id, const std::string& url, double timeoutSeconds) override;
    void Cancel(std::uint64_t id) override;
    void Poll(std::vector<std::pair<std::uint64_t, WebResult>>& finished) override;

private:
    Handler handler_;
    std::vector<Request> requests_;
    std::vector<Request> open_;
    std::vector<std::pair<std::uint64_t, WebResult>> replies_;
};

// The platform's own transport, used unless SetTransport names another: libcurl natively, the
// browser's fetch in a web build. Either refuses a reply longer than kMaxReplyBytes.
std::unique_ptr<IWebTransport> CreatePlatformWebTransport();
constexpr std::size_t kMaxReplyBytes = std::size_t(64) << 20;

// libcurl, multi interface: every transfer advances inside Poll, never blocking the frame.
class CurlWebTransport final : public IWebTransport {
public:
    CurlWebTransport();
    ~CurlWebTransport() override;
    CurlWebTransport(const CurlWebTransport&) = delete;
    CurlWebTransport& operator=(const CurlWebTransport&) = delete;

    void Begin(std::uint64_t id, const std::string& url, double timeoutSeconds) override;
    void Cancel(std::uint64_t id) override;
    void Poll(std::vector<std::pair<std::uint64_t, WebResult>>& finished) override;

private:
    struct Impl;
    Impl* impl_;
};

class WebRequest {
public:
    static constexpr double kDefaultTimeoutSeconds = 30;

    // Starts a GET now; the task completes at the frame whose poll sees the end. A time-out of
    // 0 or less means the default.
    static TaskOf<WebResult> Get(std::string url, double timeoutSeconds = kDefaultTimeoutSeconds);

    // Advances the transfers, resumes finished requests and ends those past their time-out.
    // While requests are open a task of the frame loop calls it once per frame; a frame loop
    // (or a test without one) may call it too.
    static void PollAll();
    static size_t pendingCount();
    // Ends every open request as cancelled: the awaiting tasks end quietly (shutdown, tests).
    static void CancelAll();

    // Not owned; null restores the built-in libcurl transport. Requests still open on the old
    // transport end with an error.
    static void SetTransport(IWebTransport* transport);
    // Seconds on a monotonic clock, for the time-outs (tests pass a fake). Null: steady_clock.
    static void SetTimeSource(double (*now)());

    // Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - _ . ~).
    static std::string EscapeURL(std::string_view text);
};

}  // namespace skymap
