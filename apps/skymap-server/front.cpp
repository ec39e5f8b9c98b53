#include "front.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace skymap_server {

using Clock = std::chrono::steady_clock;

struct HttpFront::Conn {
    enum Phase {
        Idle,      // waiting for a request's first byte
        Head,      // reading a request head
        Body,      // reading a body (read and dropped: no route takes one)
        Working,   // a worker has the request
        Writing,   // sending the reply
        Draining,  // reply sent after a refusal: reading what the client still sends, then closing
    };
    int fd = -1;
    std::uint64_t id = 0;
    Phase phase = Idle;
    std::string in, out;
    std::size_t outAt = 0;
    std::size_t headBytes = 0;
    HttpRequest request;
    bool keepAlive = true;   // of the reply being sent
    bool peerDone = false;   // the client has shut its side
    Clock::time_point deadline, arrived;
    std::size_t drained = 0;
};

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr std::size_t kDrainBytes = 1 << 20;
constexpr auto kSweepEvery = std::chrono::milliseconds(50);

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

HttpResponse Plain(int status, const char* body) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

}  // namespace

HttpFront::HttpFront(FrontSettings settings, Handler handler, Log log)
    : settings_(std::move(settings)), handler_(std::move(handler)), log_(std::move(log)) {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

HttpFront::~HttpFront() {
    {
        std::lock_guard lock(mutex_);
        workersStop_ = true;
    }
    jobReady_.notify_all();
    for (std::thread& t : workers_) t.join();
    for (auto& [fd, c] : conns_) ::close(fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
}

std::string HttpFront::Listen(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) return gai_strerror(rc);
    std::string why = "no address";
    for (addrinfo* a = found; a && listenFd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // Address reuse lets a restarted server take its port back from connections still closing;
        // on Linux it never lets a second process listen on the same port (no SO_REUSEPORT here).
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
            why = std::strerror(errno);
            ::close(fd);
            continue;
        }
        listenFd_ = fd;
    }
    freeaddrinfo(found);
    if (listenFd_ < 0) return why;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listenFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    return {};
}

void HttpFront::Stop() {
    stop_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void HttpFront::Run() {
    for (int i = 0; i < std::max(1, settings_.workers); ++i) workers_.emplace_back([this] { Work(); });
    std::vector<epoll_event> events(256);
    auto nextSweep = Clock::now() + kSweepEvery;
    while (!stop_.load()) {
        const int n = epoll_wait(epollFd_, events.data(), int(events.size()), 50);
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            const int fd = events[size_t(i)].data.fd;
            const std::uint32_t ev = events[size_t(i)].events;
            if (fd == listenFd_) {
                Accept();
                continue;
            }
            if (fd == wakeFd_) {
                std::uint64_t count;
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &count, sizeof count);
                Finish();
                continue;
            }
            auto it = conns_.find(fd);
            if (it == conns_.end()) continue;
            Conn& c = *it->second;
            // Gone while its request is with a worker or its reply is going out: nobody to answer.
            if ((ev & (EPOLLHUP | EPOLLERR)) && (c.phase == Conn::Working || c.phase == Conn::Writing)) Close(fd);
            else if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) OnReadable(c);
            else if (ev & EPOLLOUT) OnWritable(c);
        }
        if (Clock::now() >= nextSweep) {
            Sweep();
            nextSweep = Clock::now() + kSweepEvery;
        }
    }
}

void HttpFront::Accept() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop accepting until the next sweep instead of spinning.
                epoll_event ev{};
                ev.data.fd = listenFd_;
                epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
                acceptPaused_ = true;
            }
            return;
        }
        if (int(conns_.size()) >= settings_.maxConnections) {
            const std::string busy = Serialize(Plain(503, "too many connections\n"), false, false);
            [[maybe_unused]] ssize_t n = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a kept-alive reply goes out at once
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->id = nextId_++;
        c->deadline = Clock::now() + Seconds(settings_.idleTimeout);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = fd;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        conns_[fd] = std::move(c);
    }
}

void HttpFront::Watch(Conn& c, std::uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = c.fd;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
}

void HttpFront::Close(int fd) {
    ::close(fd);  // also leaves the epoll set
    conns_.erase(fd);
}

void HttpFront::OnReadable(Conn& c) {
    const std::size_t cap = settings_.limits.maxHeadBytes + settings_.limits.maxBodyBytes;
    char buf[kReadChunk];
    for (;;) {
        // Never more than one request's worth is held; the rest waits in the kernel.
        if (c.phase != Conn::Draining && c.in.size() >= cap) break;
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (c.phase == Conn::Draining) {
                c.drained += std::size_t(n);
                if (c.drained > kDrainBytes) return Close(c.fd);
            } else {
                c.in.append(buf, std::size_t(n));
            }
            continue;
        }
        if (n == 0) {
            c.peerDone = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return Close(c.fd);  // reset by the peer
    }
    if (c.phase == Conn::Draining) {
        if (c.peerDone) Close(c.fd);
        return;
    }
    const int fd = c.fd;
    Process(c);
    // A client that has shut its side and has no request in progress is done.
    auto it = conns_.find(fd);
    if (it != conns_.end() && it->second->peerDone && (it->second->phase == Conn::Idle ||
                                                         it->second->phase == Conn::Head ||
                                                         it->second->phase == Conn::Body))
        Close(fd);
}

void HttpFront::Process(Conn& c) {
    const auto now = Clock::now();
    if (c.phase == Conn::Idle) {
        if (c.in.empty()) return;
        c.phase = Conn::Head;
        c.deadline = now + Seconds(settings_.headerTimeout);
    }
    if (c.phase == Conn::Head) {
        const HeadResult r = ParseHead(c.in, settings_.limits, c.request);
        if (r.state == HeadState::Incomplete) return;
        if (r.state == HeadState::Error) {
            c.arrived = now;
            LogRequest(c, r.status);
            return Reply(c, Plain(r.status, (std::string(r.why) + "\n").c_str()), false);
        }
        c.headBytes = r.headBytes;
        c.phase = Conn::Body;
    }
    if (c.phase == Conn::Body) {
        const std::size_t whole = c.headBytes + c.request.contentLength;
        if (c.in.size() < whole) return;
        c.in.erase(0, whole);
        c.phase = Conn::Working;
        c.arrived = now;
        Watch(c, 0);  // nothing more is read until the reply is out
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({c.fd, c.id, c.request});
        }
        jobReady_.notify_one();
    }
}

void HttpFront::Reply(Conn& c, const HttpResponse& response, bool keepAlive) {
    c.keepAlive = keepAlive && !c.peerDone;
    c.out = Serialize(response, c.keepAlive, c.request.method == "HEAD");
    c.outAt = 0;
    c.phase = Conn::Writing;
    c.deadline = Clock::now() + Seconds(settings_.idleTimeout);
    Flush(c);
}

void HttpFront::Flush(Conn& c) {
    while (c.outAt < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
        if (n > 0) {
            c.outAt += std::size_t(n);
            c.deadline = Clock::now() + Seconds(settings_.idleTimeout);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Watch(c, EPOLLOUT);
            return;
        }
        return Close(c.fd);
    }
    std::string().swap(c.out);
    if (c.peerDone) return Close(c.fd);
    if (!c.keepAlive) {
        // Sent: stop sending, and read off what the client still had in flight so that closing
        // does not reset the connection before it has read the reply.
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Conn::Draining;
        c.in.clear();
        c.deadline = Clock::now() + kDrainTime;
        Watch(c, EPOLLIN | EPOLLRDHUP);
        return;
    }
    c.phase = Conn::Idle;
    c.request = HttpRequest{};
    c.deadline = Clock::now() + Seconds(settings_.idleTimeout);
    Watch(c, EPOLLIN | EPOLLRDHUP);
    if (!c.in.empty()) Process(c);  // a request sent before this reply was read
}

void HttpFront::OnWritable(Conn& c) {
    if (c.phase == Conn::Writing) Flush(c);
}

void HttpFront::Sweep() {
    const auto now = Clock::now();
    std::vector<int> expired;
    for (auto& [fd, c] : conns_)
        if (c->phase != Conn::Working && now >= c->deadline) expired.push_back(fd);
    for (int fd : expired) {
        Conn& c = *conns_[fd];
        if (c.phase == Conn::Head || c.phase == Conn::Body) {
            // Too slow: say so, then close (a client that stalls the reply too is simply dropped).
            c.arrived = now;
            LogRequest(c, 408);
            const std::string reply = Serialize(Plain(408, "request too slow\n"), false, false);
            [[maybe_unused]] ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        Close(fd);
    }
    if (acceptPaused_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listenFd_;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
        acceptPaused_ = false;
    }
}

void HttpFront::Finish() {
    std::vector<Done> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(done_);
    }
    for (Done& d : done) {
        auto it = conns_.find(d.fd);
        if (it == conns_.end() || it->second->id != d.id) continue;  // the client went away
        Conn& c = *it->second;
        LogRequest(c, d.response.status);
        Reply(c, d.response, c.request.keepAlive);
    }
}

void HttpFront::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [this] { return workersStop_ || !jobs_.empty(); });
            if (workersStop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HttpResponse response;
        try {
            response = handler_(job.request);
        } catch (...) {
            response = Plain(500, "internal error\n");
        }
        {
            std::lock_guard lock(mutex_);
            done_.push_back({job.fd, job.id, std::move(response)});
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void HttpFront::LogRequest(const Conn& c, int status) {
    if (!log_) return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - c.arrived).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.2f ms", ms);
    const std::string method = c.request.method.empty() ? "-" : c.request.method;
    // The path alone: a query may carry a user's identity, which stays out of the log.
    std::string path = c.request.path.empty() ? "-" : RepairUtf8(c.request.path);
    for (char& ch : path)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    log_(method + " " + path + " " + std::to_string(status) + " " + time);
}

}  // namespace skymap_server
