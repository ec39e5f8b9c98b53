// For the server's tests: skymap-server commands run as child processes (optionally with a file
// size limit, the full disk), a `serve` process on a free loopback port, plain HTTP over raw
// sockets (so a test can also be a slow or idle client), and a throwaway PostgreSQL cluster.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skymap_server::testing {

struct CommandResult {
    int status = -1;  // exit status, -1 when killed
    std::string out, err;
};

// `skymap-server ARGS…`; with fileSizeLimit > 0 no file it writes may grow past that many bytes
// (writes beyond fail as on a full disk).
CommandResult RunServer(const std::vector<std::string>& args, long long fileSizeLimit = 0);
// The same as a user who may not write what this process wrote: `nobody` when this process is
// root (which may write anything), else this user.
CommandResult RunServerAsOther(const std::vector<std::string>& args);
// A folder that user can enter and read but not write (removed at exit).
std::filesystem::path SharedScratch();

// `skymap-server serve ARGS… --port 0`, its printed address read back; its standard error goes to
// a file (log()). Stopped with SIGTERM on destruction.
class ServeProcess {
public:
    explicit ServeProcess(const std::vector<std::string>& args);
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& firstLine() const { return line_; }  // "listening on http://…"
    std::string log() const;                                 // what it wrote to standard error
    pid_t pid() const { return pid_; }
    // SIGTERM, then its exit status (0 for a clean stop; under the sanitizers a leak fails it).
    int Stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string line_;
    std::filesystem::path logPath_;
};

// A connected TCP socket to 127.0.0.1:port (blocking), or -1.
int Connect(int port);
bool SendAll(int fd, const std::string& bytes);

struct Reply {
    int status = 0;  // 0: no complete reply
    std::string headers, body;
};
// Reads one reply (by its Content-Length) within `wait`; keeps any bytes after it in `rest`.
Reply ReadReply(int fd, std::chrono::milliseconds wait, std::string* rest = nullptr);
// One GET on a new connection ("Connection: close").
Reply Get(int port, const std::string& target, std::chrono::milliseconds wait = std::chrono::seconds(10));
// True once the peer has closed the connection (read gives 0 or an error) within `wait`;
// whatever it sent first is skipped.
bool ClosedByPeer(int fd, std::chrono::milliseconds wait);

// The folder this test process writes its databases into (removed at exit).
std::filesystem::path Scratch(const std::string& name);

// A PostgreSQL cluster of Debian's postgresql package in a temporary folder, run as an
// unprivileged user (`nobody` when the tests run as root), reachable only by its socket in that
// folder. One per test process, started on first use; each call of NewDatabase gives a fresh
// database. available() is false (why() says so) when no server binaries are installed.
class PostgresCluster {
public:
    static PostgresCluster& Get();
    ~PostgresCluster();
    bool available() const { return started_; }
    const std::string& why() const { return why_; }
    // "postgresql:///NAME?host=FOLDER&user=skymap", a database of its own.
    std::string NewDatabase();

private:
    PostgresCluster();
    bool started_ = false;
    std::string why_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int databases_ = 0;
};

}  // namespace skymap_server::testing
