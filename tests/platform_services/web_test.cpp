/*
 * Checks what a coroutine awaiting a WebRequest gets back on replies, time-outs, cancellation and
 * a change of transport. Most tests use a fake transport and a hand-moved clock: a coroutine opens
 * a request, the test supplies a reply or advances the time, and the next WebRequest::PollAll
 * resumes the coroutine. The curl transport is run against a small threaded server on a loopback
 * socket instead. Transport and time source are shared by all requests, so they are set back to
 * nullptr after use.
 */
#include "platform/services/web.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace skymap {
namespace {

// The time in seconds that WebRequest sees through FakeNow; it moves only when a test changes it.
double g_now = 1000.0;
double FakeNow() { return g_now; }

// The fake transport and a hand-moved clock; PollAll stands in for the frame loop.
class WebTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000.0;
        WebRequest::SetTimeSource(&FakeNow);
        WebRequest::SetTransport(&fake);
    }
    // The fake is a member and is destroyed after TearDown, so WebRequest has to let go of it
    // here.
    void TearDown() override {
        WebRequest::SetTransport(nullptr);
        WebRequest::SetTimeSource(nullptr);
    }
    FakeWebTransport fake;
};

// Awaits one request the way a task of the module does.
TaskOf<WebResult> Fetch(std::string url, double timeout = WebRequest::kDefaultTimeoutSeconds) {
    WebResult r = co_await WebRequest::Get(std::move(url), timeout);
    co_return r;
}

TEST_F(WebTest, RepliesReachTheAwaitingTask) {
    struct Case {
        const char* name;
        // Fields in order: ok, status, error, text. Status 0 means that no HTTP response came
        // back.
        WebResult reply;
        bool ok;
        long status;
    };
    const Case cases[] = {
        {"success", {true, 200, "", "{\"code\":0}"}, true, 200},
        {"http error keeps the body", {false, 404, "HTTP 404", "not here"}, false, 404},
        {"no connection", {false, 0, "Couldn't connect to server", ""}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = Fetch("http://127.0.0.1:9/star/getStar?uid=7");
        // Polling without a reply must leave the task waiting.
        WebRequest::PollAll();
        EXPECT_FALSE(task.IsCompleted());
        ASSERT_TRUE(fake.Reply("http://127.0.0.1:9/star/getStar?uid=7", c.reply));
        EXPECT_FALSE(task.IsCompleted());  // resumes at the next poll, not inside Reply
        WebRequest::PollAll();
        ASSERT_TRUE(task.IsCompleted());
        WebResult r = task.GetResult();
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.reply.text);
        EXPECT_EQ(r.error, c.reply.error);
    }
    EXPECT_EQ(WebRequest::pendingCount(), 0u);
}

TEST_F(WebTest, TimeOutEndsTheRequestAndCancelsTheTransfer) {
    auto task = Fetch("http://127.0.0.1:9/slow", 5);
    // The request opened at 1000.0 with a limit of 5 seconds, so 1004.9 is still inside it and
    // 1005.1 is past it.
    g_now += 4.9;
    WebRequest::PollAll();
    EXPECT_FALSE(task.IsCompleted());
    g_now += 0.2;
    LogCapture log;
    WebRequest::PollAll();
    ASSERT_TRUE(task.IsCompleted());
    WebResult r = task.GetResult();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("timed out"), std::string::npos);
    EXPECT_EQ(fake.openCount(), 0u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "http://127.0.0.1:9/slow failed: timed out"));
    EXPECT_FALSE(fake.Reply("", {true, 200, "", "late"}));  // a late answer has nowhere to go
    // The limit is also handed to the transport, not only watched by the polling code.
    EXPECT_EQ(fake.requests().at(0).timeoutSeconds, 5);
}

TEST_F(WebTest, LogsNeverCarryTheQuery) {
    // The handler answers by itself, so one poll finishes the request without a call to Reply.
    fake.SetHandler([](const std::string&) { return WebResult{false, 401, "HTTP 401", "bad token"}; });
    LogCapture log;
    auto task = Fetch("https://api.mapbox.com/v4/mapbox.mapbox-terrain-v2/tilequery/116.3,39.9.json?access_token=pk.SECRET");
    WebRequest::PollAll();
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_TRUE(log.Contains("https://api.mapbox.com/v4/mapbox.mapbox-terrain-v2/tilequery/116.3,39.9.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "HTTP 401"));
    EXPECT_FALSE(log.Contains("SECRET"));
    EXPECT_FALSE(log.Contains("access_token"));
}

TEST_F(WebTest, ATaskResumedByAReplyMayStartTheNextRequest) {
    fake.SetHandler([](const std::string& url) { return WebResult{true, 200, "", url}; });
    // The closure captures nothing, so the coroutine can go on after this temporary lambda is
    // gone.
    auto chain = []() -> TaskOf<std::string> {
        WebResult a = co_await WebRequest::Get("http://h/a");
        WebResult b = co_await WebRequest::Get("http://h/b?after=" + a.text);
        co_return b.text;
    }();
    // The first poll delivers a and the resumed coroutine opens b, which waits for the second
    // poll. Since each reply echoes its URL, the final text proves that a's result reached b's
    // address.
    WebRequest::PollAll();
    EXPECT_FALSE(chain.IsCompleted());
    WebRequest::PollAll();
    ASSERT_TRUE(chain.IsCompleted());
    EXPECT_EQ(chain.GetResult(), "http://h/b?after=http://h/a");
}

TEST_F(WebTest, TheFrameLoopPollsOpenRequests) {
    fake.SetHandler([](const std::string&) { return WebResult{true, 200, "", "pong"}; });
    Engine::Get().UseFixedStep();
    auto task = Fetch("http://h/ping");
    // No PollAll here: the engine step has to do the polling.
    Engine::Get().Step();
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.GetResult().text, "pong");
    Engine::Get().Reset();
}

TEST_F(WebTest, ReplacingTheTransportEndsOpenRequests) {
    auto task = Fetch("http://h/open");
    FakeWebTransport other;
    WebRequest::SetTransport(&other);
    // The task ends inside SetTransport, without a poll, and gets a failed result rather than a
    // cancellation.
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.GetResult().ok);
    EXPECT_EQ(fake.openCount(), 0u);
}

TEST_F(WebTest, CancelAllEndsTheAwaitingTasksQuietly) {
    bool resumed = false;
    auto task = [&]() -> Task {
        co_await WebRequest::Get("http://h/never");
        resumed = true;
    }();
    LogCapture log;
    WebRequest::CancelAll();
    // Unlike a failed reply, cancellation never runs the code after the co_await, and the
    // forgotten task logs no error.
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_FALSE(resumed);
    EXPECT_EQ(fake.openCount(), 0u);
    EXPECT_EQ(WebRequest::pendingCount(), 0u);
    task.Forget();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST(WebRequest, EscapeURL) {
    // A space becomes %20, not a plus sign, and a non-ASCII character is escaped byte by byte: 天
    // is three bytes in UTF-8, hence three escapes.
    const std::pair<const char*, const char*> cases[] = {
        {"abcXYZ019-_.~", "abcXYZ019-_.~"},
        {"a b&c=d/e?", "a%20b%26c%3Dd%2Fe%3F"},
        {"天", "%E5%A4%A9"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(WebRequest::EscapeURL(in), out);
    }
}

// A one-connection-at-a-time HTTP server on the loopback interface.
class LoopbackServer {
public:
    // reply: the raw bytes sent after the request head; empty: accept and never answer.
    explicit LoopbackServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, so the system picks a free one; getsockname reads
        // it back for Url.
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns.
        listen(fd_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    // The flag is set first so that Serve does not loop again, then shutdown wakes a blocked
    // accept. Only the listening socket is shut down: a silent connection ends when its client
    // closes it, so requests must be finished before the server is destroyed, or join would wait.
    ~LoopbackServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void Serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string head;
            char buf[1024];
            // The head may arrive in pieces, so read up to the blank line that ends it.
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            if (reply_.empty()) {
                // Reading and discarding keeps the connection open without an answer until the
                // client hangs up.
                while (!stop_ && recv(c, buf, sizeof buf, 0) > 0) {
                }
            } else {
                // Without MSG_NOSIGNAL, sending to a client that has gone could raise SIGPIPE and
                // end the test process.
                send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            }
            close(c);
        }
    }
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Polls the real transport the way frames would, until the task ends.
WebResult RunToEnd(TaskOf<WebResult>& task) {
    // 1000 rounds of 5 ms give up after roughly five seconds, so a stuck transfer fails the test
    // instead of hanging it.
    for (int i = 0; i < 1000 && !task.IsCompleted(); ++i) {
        WebRequest::PollAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(task.IsCompleted());
    return task.IsCompleted() ? task.GetResult() : WebResult{};
}

TEST(CurlWebTransport, LoopbackReplies) {
    CurlWebTransport curl;
    WebRequest::SetTransport(&curl);
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        long status;
        const char* text;
    };
    // Content-Length must match the body: {"code":0} has 10 characters and the newline makes 11.
    const Case cases[] = {
        {"success", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"code\":0}\n", true, 200,
         "{\"code\":0}\n"},
        {"error status", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nConnection: close\r\n\r\nfail", false, 500, "fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.reply);
        auto task = Fetch(server.Url("/star/getStar?uid=1"), 10);
        WebResult r = RunToEnd(task);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
    {
        SCOPED_TRACE("silent server: the time-out ends it");
        LoopbackServer silent("");
        auto task = Fetch(silent.Url("/tilequery?access_token=pk.SECRET"), 0.3);
        LogCapture log;
        WebResult r = RunToEnd(task);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(r.error.find("SECRET"), std::string::npos);
        EXPECT_FALSE(log.Contains("SECRET"));
    }
    {
        SCOPED_TRACE("other schemes are refused");
        auto task = Fetch("file:///etc/passwd", 5);
        WebResult r = RunToEnd(task);
        EXPECT_FALSE(r.ok);
        // An empty text shows that nothing of the local file was read.
        EXPECT_TRUE(r.text.empty());
    }
    // curl is a local, so it must be detached before it goes out of scope.
    WebRequest::SetTransport(nullptr);
}

}  // namespace
}  // namespace skymap
