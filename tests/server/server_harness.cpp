#include "server_harness.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "scratch_dir.h"

namespace skymap_server::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Reads both pipes to their ends.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? out : err).append(buf, size_t(n));
            } else {
                ::close(p[i].fd);
                p[i].fd = -1;
                --open;
            }
        }
    }
}

int WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program (PATH not searched) as a child and returns its exit status; output discarded
// unless `out` is given.
int RunProgram(std::vector<std::string> args, std::string* out = nullptr) {
    int o[2];
    if (pipe(o) != 0) return -1;
    auto argv = Argv(args);  // before the fork: the child only calls what is safe there
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(o[1], 1);
        dup2(o[1], 2);
        ::close(o[0]);
        ::close(o[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(o[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(o[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    ::close(o[0]);
    if (out) *out = text;
    return WaitExit(pid);
}

}  // namespace

fs::path Scratch(const std::string& name) {
    static const skymap::testing_support::ScratchDir root("skymap-server");
    fs::path p = root.path() / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

namespace {
CommandResult Run(std::vector<std::string> args, long long fileSizeLimit);

// Lets the unprivileged user reach a folder of ours below the temporary folder: a private
// temporary folder (0700) is opened for search only; nothing in it becomes listable or readable.
void OpenForSearch(const fs::path& folder) {
    struct stat st{};
    if (geteuid() == 0 && stat(folder.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH))
        chmod(folder.c_str(), (st.st_mode & 07777) | S_IXOTH);
}
}  // namespace

CommandResult RunServer(const std::vector<std::string>& argsIn, long long fileSizeLimit) {
    std::vector<std::string> args{SKYMAP_SERVER_BIN};
    args.insert(args.end(), argsIn.begin(), argsIn.end());
    return Run(args, fileSizeLimit);
}

CommandResult RunServerAsOther(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args;
    if (geteuid() == 0) args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    args.push_back(SKYMAP_SERVER_BIN);
    args.insert(args.end(), argsIn.begin(), argsIn.end());
    return Run(args, 0);
}

fs::path SharedScratch() {
    static const skymap::testing_support::ScratchDir dir("skymap-shared");
    OpenForSearch(dir.path().parent_path());
    chmod(dir.path().c_str(), 0755);
    return dir.path();
}

namespace {
CommandResult Run(std::vector<std::string> args, long long fileSizeLimit) {
    CommandResult result;
    int o[2], e[2];
    if (pipe(o) != 0 || pipe(e) != 0) return result;
    auto argv = Argv(args);
    const pid_t pid = fork();
    if (pid == 0) {
        if (fileSizeLimit > 0) {
            // A write past the limit then fails with EFBIG instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        dup2(o[1], 1);
        dup2(e[1], 2);
        for (int fd : {o[0], o[1], e[0], e[1]}) ::close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(o[1]);
    ::close(e[1]);
    Drain(o[0], e[0], result.out, result.err);
    result.status = WaitExit(pid);
    return result;
}
}  // namespace

ServeProcess::ServeProcess(const std::vector<std::string>& argsIn) {
    static int count = 0;
    logPath_ = Scratch("serve-log-" + std::to_string(getpid()) + "-" + std::to_string(++count)) / "stderr.txt";
    std::vector<std::string> args{SKYMAP_SERVER_BIN, "serve"};
    args.insert(args.end(), argsIn.begin(), argsIn.end());
    bool hasPort = false;
    for (const std::string& a : argsIn) hasPort |= a == "--port";
    if (!hasPort) args.insert(args.end(), {"--port", "0"});
    int o[2];
    if (pipe(o) != 0) return;
    const int logFd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto argv = Argv(args);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(o[1], 1);
        dup2(logFd, 2);
        ::close(o[0]);
        ::close(o[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(o[1]);
    ::close(logFd);
    FILE* f = fdopen(o[0], "r");
    char line[512] = {};
    if (f && std::fgets(line, sizeof line, f)) {
        line_ = line;
        while (!line_.empty() && line_.back() == '\n') line_.pop_back();
        const size_t colon = line_.rfind(':');
        if (line_.rfind("listening on http://", 0) == 0 && colon != std::string::npos)
            port_ = std::atoi(line_.c_str() + colon + 1);
    }
    if (f) std::fclose(f);
    if (port_ <= 0) {
        WaitExit(pid_);
        pid_ = -1;
    }
}

ServeProcess::~ServeProcess() { Stop(); }

int ServeProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    // It stops within its poll interval; a hang would fail the test by its time-out.
    const int status = WaitExit(pid_);
    pid_ = -1;
    return status;
}

std::string ServeProcess::log() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

Reply ReadReply(int fd, std::chrono::milliseconds wait, std::string* rest) {
    Reply r;
    std::string data = rest ? *rest : std::string();
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const size_t end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t length = 0;
            const std::string head = data.substr(0, end + 2);
            const size_t cl = head.find("Content-Length: ");
            if (cl != std::string::npos) length = std::stoul(head.substr(cl + 16));
            if (data.size() >= end + 4 + length) {
                if (head.rfind("HTTP/1.1 ", 0) == 0) r.status = std::atoi(head.c_str() + 9);
                r.headers = head;
                r.body = data.substr(end + 4, length);
                if (rest) *rest = data.substr(end + 4 + length);
                return r;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return r;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[16384];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return r;
        data.append(buf, size_t(n));
    }
}

Reply Get(int port, const std::string& target, std::chrono::milliseconds wait) {
    const int fd = Connect(port);
    if (fd < 0) return {};
    Reply r;
    if (SendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
        r = ReadReply(fd, wait);
    ::close(fd);
    return r;
}

bool ClosedByPeer(int fd, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
}

// ---- PostgreSQL ----

namespace {

fs::path PostgresBin() {
    std::error_code ec;
    fs::path best;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = e.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "postgres") && (best.empty() || bin > best)) best = bin;
    }
    return best;
}

// The command run as the cluster's user: `nobody` through setpriv when this process is root
// (PostgreSQL refuses to run as root), else as it is. The child dies with this process.
std::vector<std::string> AsClusterUser(std::vector<std::string> command) {
    if (geteuid() != 0) return command;
    std::vector<std::string> wrapped{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     "--pdeathsig=TERM", "--"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

}  // namespace

PostgresCluster& PostgresCluster::Get() {
    static PostgresCluster cluster;
    return cluster;
}

PostgresCluster::PostgresCluster() {
    const fs::path bin = PostgresBin();
    if (bin.empty()) {
        why_ = "no PostgreSQL server binaries (Debian's postgresql package; scripts/bootstrap installs it)";
        return;
    }
    const fs::path parent = fs::temp_directory_path();
    std::string tmpl = (parent / "skymap-pg-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        why_ = "cannot make a folder for the cluster";
        return;
    }
    dir_ = tmpl;
    if (geteuid() == 0) {
        passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            why_ = "cannot hand the cluster's folder to nobody";
            return;
        }
        OpenForSearch(parent);
    }
    const std::string data = (dir_ / "data").string();
    std::string output;
    if (RunProgram(AsClusterUser({(bin / "initdb").string(), "-D", data, "-U", "skymap", "--auth=trust", "-E", "UTF8",
                                  "--locale=C", "-N"}),
                   &output) != 0) {
        why_ = "initdb failed: " + output;
        return;
    }
    std::vector<std::string> args = AsClusterUser({(bin / "postgres").string(), "-D", data, "-k", dir_.string(), "-c",
                                                   "listen_addresses=", "-c", "fsync=off", "-c",
                                                   "max_connections=200", "-p", "5432"});
    const std::string logPath = (dir_ / "server.log").string();
    auto argv = Argv(args);
    pid_ = fork();
    if (pid_ == 0) {
        const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Ready once it accepts connections (a few seconds at most).
    const std::string conninfo = "host=" + dir_.string() + " port=5432 user=skymap dbname=postgres";
    for (int i = 0; i < 300; ++i) {
        if (PQping(conninfo.c_str()) == PQPING_OK) {
            started_ = true;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    why_ = "the PostgreSQL server did not start";
}

PostgresCluster::~PostgresCluster() {
    if (pid_ > 0) {
        kill(pid_, SIGINT);  // fast shutdown: ends its sessions, then itself
        WaitExit(pid_);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string PostgresCluster::NewDatabase() {
    const std::string name = "stars" + std::to_string(++databases_);
    const std::string conninfo = "host=" + dir_.string() + " port=5432 user=skymap dbname=postgres";
    PGconn* c = PQconnectdb(conninfo.c_str());
    PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return "postgresql:///" + name + "?host=" + dir_.string() + "&port=5432&user=skymap";
}

}  // namespace skymap_server::testing
