// The server's HTTP front: one thread waits on every connection at once (epoll) and reads each
// request whole before a worker sees it, so a slow or idle client costs a buffer, not a worker.
// Workers only run handlers (the database); the front writes the replies. Limits: the request
// head and body sizes, a deadline for each request to arrive, an idle time for kept-alive
// connections, and a connection cap (above it a new client gets 503 at once).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http.h"

namespace skymap_server {

struct FrontSettings {
    int workers = 8;
    int maxConnections = 1024;
    double headerTimeout = 10;  // s from a request's first byte until it has all arrived
    double idleTimeout = 5;     // s a connection may wait for its next request, or stall a reply
    HttpLimits limits;
};

class HttpFront {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using Log = std::function<void(const std::string&)>;

    // `handler` runs on the workers; `log` gets one line per request (method, path without the
    // query, status, milliseconds from the request's arrival to its reply), on the front's thread.
    HttpFront(FrontSettings settings, Handler handler, Log log);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds HOST:PORT (port 0: any free one) without sharing it with another process; empty on
    // success, else why not.
    std::string Listen(const std::string& host, int port);
    int port() const { return port_; }
    // Serves until Stop().
    void Run();
    // From any thread or a signal handler.
    void Stop();

private:
    struct Conn;
    struct Job {
        int fd;
        std::uint64_t id;
        HttpRequest request;
    };
    struct Done {
        int fd;
        std::uint64_t id;
        HttpResponse response;
    };

    void Accept();
    void OnReadable(Conn& c);
    void OnWritable(Conn& c);
    void Process(Conn& c);
    void Reply(Conn& c, const HttpResponse& response, bool keepAlive);
    void Flush(Conn& c);
    void Close(int fd);
    void Watch(Conn& c, std::uint32_t events);
    void Sweep();
    void Finish();
    void Work();
    void LogRequest(const Conn& c, int status);

    FrontSettings settings_;
    Handler handler_;
    Log log_;
    int listenFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
    int port_ = 0;
    bool acceptPaused_ = false;
    std::atomic<bool> stop_{false};
    std::uint64_t nextId_ = 1;
    std::unordered_map<int, std::unique_ptr<Conn>> conns_;

    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    std::vector<Done> done_;
    bool workersStop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace skymap_server
