// Servers on loopback for the network tests: the reference server as a child process, and an
// in-process HTTP stand-in whose handler the test writes.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

extern char** environ;

namespace skymap::testing {

// A folder of this process's own (ctest runs cases side by side), removed at exit.
inline std::filesystem::path TempFolder(const std::string& name) {
    static const testing_support::ScratchDir root("skymap-net");
    auto p = root.path() / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Runs `skymap-server ARGS…` and waits for it to end; its exit code.
inline int RunServerCommand(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(SKYMAP_SERVER_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, SKYMAP_SERVER_BIN, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `skymap-server serve --db FILE --port 0`, read back the port it printed; stopped on destruction.
class ReferenceServer {
public:
    explicit ReferenceServer(const std::string& db) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> args{SKYMAP_SERVER_BIN, "serve", "--db", db, "--port", "0"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, SKYMAP_SERVER_BIN, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            pid_ = -1;
            close(out[0]);
            return;
        }
        FILE* f = fdopen(out[0], "r");
        char line[256] = {};
        if (f && std::fgets(line, sizeof line, f)) {
            std::string s = line;
            const size_t colon = s.rfind(':');
            if (s.rfind("listening on http://", 0) == 0 && colon != std::string::npos) {
                port_ = std::stoi(s.substr(colon + 1));
                url_ = s.substr(std::string("listening on ").size());
                while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
            }
        }
        if (f) std::fclose(f);
    }
    ~ReferenceServer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);  // its data is already committed; no wait for idle connections
            waitpid(pid_, nullptr, 0);
        }
    }
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;
    int port() const { return port_; }
    const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT"

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string url_;
};

// An HTTP server in this process on a free loopback port. `Hold()` makes every reply wait until
// the server is destroyed (a service that never answers).
class StandIn {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    explicit StandIn(Handler handler) : handler_(std::move(handler)) {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                paths_.push_back(req.path + (req.params.empty() ? "" : "?"));
                for (auto& [k, v] : req.params) paths_.back() += k + "=" + v + "&";
            }
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return !held_; });
            lock.unlock();
            handler_(req, res);
        });
        server_.set_keep_alive_max_count(1);  // no idle connection holds up the stop
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StandIn() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    Handler handler_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> paths_;
};

// A loopback port nobody listens on (bound, then released).
inline int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace skymap::testing
