// Clients that misbehave on loopback: slow ones trickling a head, idle kept-alive ones, huge
// bodies, too many at once. Each run is bounded and ends by itself (the server's short time-outs
// close the slow ones); the one time bound is the behaviour asked for, kept far from noise.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server_harness.h"

namespace skymap_server {
namespace {

using namespace std::chrono_literals;
using testing::Connect;
using testing::ReadReply;
using testing::Scratch;
using testing::SendAll;
using testing::ServeProcess;

// Normal requests while others hold connections must be answered at once: the slowloris limit
// asked for is 100 ms; the test allows 1.5 s, which a server that lets held connections block its
// workers never meets (they are held for the whole run).
constexpr auto kPrompt = 1500ms;

std::chrono::milliseconds TimeGet(int port, int& status) {
    const auto t0 = std::chrono::steady_clock::now();
    const testing::Reply r = testing::Get(port, "/star/getStar?uid=someone", 20s);
    status = r.status;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
}

TEST(SlowClients, TwoHundredTricklingHeadsDelayNobodyAndAreClosed) {
    const std::string db = (Scratch("slow") / "stars.db").string();
    ServeProcess server({"--db", db, "--header-timeout", "3", "--workers", "4"});
    ASSERT_TRUE(server.running());
    std::vector<int> slow;
    for (int i = 0; i < 200; ++i) {
        const int fd = Connect(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, "GET /star/getStar?uid=slow HTTP/1.1\r\n"));
        slow.push_back(fd);
    }
    // One header line every 200 ms on each, until the server closes them.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (int round = 0; round < 50 && !stop.load(); ++round) {
            for (int fd : slow) SendAll(fd, "X-Slow: " + std::to_string(round) + "\r\n");
            std::this_thread::sleep_for(200ms);
        }
    });
    for (int i = 0; i < 5; ++i) {
        int status = 0;
        const auto took = TimeGet(server.port(), status);
        EXPECT_EQ(status, 200);
        EXPECT_LT(took, kPrompt) << "request " << i;
    }
    // The head deadline (3 s) closes every one of them, with 408 first.
    int closed = 0;
    for (int fd : slow) closed += testing::ClosedByPeer(fd, 15s);
    stop.store(true);
    trickle.join();
    for (int fd : slow) ::close(fd);
    EXPECT_EQ(closed, 200);
    EXPECT_NE(server.log().find("- 408"), std::string::npos);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(SlowClients, IdleKeptAliveConnectionsDelayNobodyAndAreClosed) {
    const std::string db = (Scratch("idle") / "stars.db").string();
    ServeProcess server({"--db", db, "--idle-timeout", "2", "--workers", "2"});
    ASSERT_TRUE(server.running());
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) {
        const int fd = Connect(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(ReadReply(fd, 10s).status, 200);
        idle.push_back(fd);  // kept alive, and left idle
    }
    for (int i = 0; i < 5; ++i) {
        int status = 0;
        EXPECT_LT(TimeGet(server.port(), status), kPrompt);
        EXPECT_EQ(status, 200);
    }
    int closed = 0;
    for (int fd : idle) closed += testing::ClosedByPeer(fd, 15s);
    for (int fd : idle) ::close(fd);
    EXPECT_EQ(closed, 100);
}

// Two requests sent at once on one connection get two replies, in order, on that connection.
TEST(Connections, KeptAliveAndPipelinedRequestsAreAnsweredInOrder) {
    const std::string db = (Scratch("pipe") / "stars.db").string();
    ServeProcess server({"--db", db});
    ASSERT_TRUE(server.running());
    const int fd = Connect(server.port());
    ASSERT_TRUE(SendAll(fd, "GET /starmap HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string rest;
    const testing::Reply a = ReadReply(fd, 10s, &rest), b = ReadReply(fd, 10s, &rest);
    EXPECT_EQ(a.body, "0");
    EXPECT_EQ(b.body, "ok\n");
    EXPECT_NE(b.headers.find("Connection: keep-alive"), std::string::npos);
    ::close(fd);
}

// Refused from the head alone: a body over the limit (never read), a missing Host, a transfer
// coding; each answer closes the connection.
TEST(Connections, BadHeadsAreRefusedBeforeAnyBodyIsRead) {
    const std::string db = (Scratch("heads") / "stars.db").string();
    ServeProcess server({"--db", db});
    ASSERT_TRUE(server.running());
    struct Case {
        const char* head;
        int status;
    };
    const Case cases[] = {
        {"POST /star/getStar HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n", 413},
        {"POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n", 413},
        {"GET /health HTTP/1.1\r\n\r\n", 400},
        {"POST /health HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const int fd = Connect(server.port());
        ASSERT_TRUE(SendAll(fd, c.head));
        const testing::Reply r = ReadReply(fd, 10s);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.headers.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(testing::ClosedByPeer(fd, 10s));
        ::close(fd);
    }
    // A small body is read and dropped; the route still answers.
    const int fd = Connect(server.port());
    ASSERT_TRUE(SendAll(fd, "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"));
    EXPECT_EQ(ReadReply(fd, 10s).status, 405);
    ::close(fd);
    // HTTP/1.0 needs no Host.
    const int old = Connect(server.port());
    ASSERT_TRUE(SendAll(old, "GET /health HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(ReadReply(old, 10s).status, 200);
    ::close(old);
}

// Past the cap a new client is told 503 at once; those inside are still served.
TEST(Connections, TheConnectionCapAnswersBusy) {
    const std::string db = (Scratch("cap") / "stars.db").string();
    ServeProcess server({"--db", db, "--max-connections", "20"});
    ASSERT_TRUE(server.running());
    std::vector<int> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(Connect(server.port()));
        ASSERT_TRUE(SendAll(held.back(), "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(ReadReply(held.back(), 10s).status, 200);  // accepted and counted
    }
    EXPECT_EQ(testing::Get(server.port(), "/health").status, 503);
    ASSERT_TRUE(SendAll(held[0], "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(ReadReply(held[0], 10s).status, 200);
    ::close(held[1]);
    // Once one leaves, a newcomer gets in (the front notices the close at once).
    int status = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
        status = testing::Get(server.port(), "/health").status;
        if (status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 200);
    for (size_t i = 0; i < held.size(); ++i)
        if (i != 1) ::close(held[i]);
}

}  // namespace
}  // namespace skymap_server
