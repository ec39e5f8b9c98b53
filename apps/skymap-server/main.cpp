// skymap-server: serve the module's own server from a SQLite file or a PostgreSQL database, or
// add a star to it.
#include <malloc.h>
#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "front.h"
#include "server.h"
#include "store.h"

namespace {

constexpr const char* kUsage =
    "usage: skymap-server serve --db DATABASE [--port N] [--host ADDRESS] [--others N] [--workers N]\n"
    "                           [--max-connections N] [--header-timeout SECONDS] [--idle-timeout SECONDS]\n"
    "       skymap-server add-star --db DATABASE --uid UID --name NAME --ra HOURS --dec DEG --mag M\n"
    "                              [--desc TEXT] [--constellation NAME]\n"
    "       skymap-server set-starmap --db DATABASE --value TEXT\n"
    "DATABASE is a SQLite file, or a PostgreSQL address: postgresql://USER@HOST:PORT/NAME\n"
    "serve listens on 127.0.0.1 unless --host says otherwise; --port 0 picks a free port. A reply\n"
    "holds all of the user's stars and the latest --others (1000) of everybody else's. Routes:\n"
    "/star/getStar?uid=UID, /starmap, /health. One line per request goes to standard error.\n"
    "add-star prints the star it added: added star for uid UID: NAME, ra HOURS h, dec DEG deg, mag M\n"
    "Once listening it prints one line: listening on http://HOST:PORT\n"
    "Exit status: 0 done, 64 bad usage or values, 69 database unreachable, 73 database read-only,\n"
    "74 disk full or write failed, 75 database locked (try again), 70 other failures, 1 cannot listen.\n";

constexpr int kUsageStatus = 64;

int Usage(const std::string& why = {}) {
    if (why.empty()) std::fputs(kUsage, stderr);
    else std::fprintf(stderr, "skymap-server: %s (skymap-server --help shows the usage)\n", why.c_str());
    return kUsageStatus;
}

int ExitStatus(const skymap_server::StoreStatus& s) {
    using K = skymap_server::StoreStatus;
    switch (s.kind) {
        case K::Ok: return 0;
        case K::Invalid: return kUsageStatus;
        case K::Unavailable: return 69;
        case K::ReadOnly: return 73;
        case K::Full: return 74;
        case K::Busy: return 75;
        case K::Failed: return 70;
    }
    return 70;
}

int Fail(const skymap_server::StoreStatus& s) {
    std::fprintf(stderr, "skymap-server: %s\n", s.why.c_str());
    return ExitStatus(s);
}

using Options = std::map<std::string, std::string>;

// --key value pairs, each key once and among `allowed`; the reason when not.
std::string ParseOptions(int argc, char** argv, const std::set<std::string>& allowed, Options& out) {
    for (int i = 2; i < argc; i += 2) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0) return "unexpected word: " + key;
        if (!allowed.count(key.substr(2))) return "unknown option: " + key;
        if (i + 1 >= argc) return key + " needs a value";
        if (!out.emplace(key.substr(2), argv[i + 1]).second) return key + " is given twice";
    }
    return {};
}

// A plain decimal number ("-5.39", "2e1"); no hexadecimal, infinity or NaN.
bool ToDouble(const std::string& text, double& value) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exp = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != text.size()) return false;
    errno = 0;
    value = std::strtod(text.c_str(), nullptr);
    return errno == 0 && std::isfinite(value);
}

bool ToCount(const std::string& text, long long lo, long long hi, long long& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= lo && value <= hi;
}

skymap_server::HttpFront* gFront = nullptr;
void Stop(int) {
    if (gFront) gFront->Stop();
}

// Room for the connection cap: the soft descriptor limit raised to the hard one.
long long DescriptorRoom() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
    if (r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur == RLIM_INFINITY ? (1 << 20) : static_cast<long long>(r.rlim_cur);
}

int Serve(Options& opt) {
    long long port = 8080, others = 1000, workers = 8, maxConnections = 1024;
    double headerTimeout = 10, idleTimeout = 5;
    if (opt.count("port") && !ToCount(opt["port"], 0, 65535, port)) return Usage("--port must be 0..65535");
    if (opt.count("others") && !ToCount(opt["others"], 0, 100000, others)) return Usage("--others must be 0..100000");
    if (opt.count("workers") && !ToCount(opt["workers"], 1, 256, workers)) return Usage("--workers must be 1..256");
    if (opt.count("max-connections") && !ToCount(opt["max-connections"], 1, 1000000, maxConnections))
        return Usage("--max-connections must be 1..1000000");
    for (auto [key, value] : {std::pair{"header-timeout", &headerTimeout}, std::pair{"idle-timeout", &idleTimeout}})
        if (opt.count(key) && (!ToDouble(opt[key], *value) || *value <= 0 || *value > 3600))
            return Usage(std::string("--") + key + " must be seconds in (0, 3600]");
    const std::string host = opt.count("host") ? opt["host"] : "127.0.0.1";

    skymap_server::StoreStatus status;
    auto store = skymap_server::OpenStore(opt["db"], int(workers), status);
    if (!store) return Fail(status);

    std::signal(SIGPIPE, SIG_IGN);
    // Replies are 100 KB to 1 MB: keep such blocks in the heap instead of mapping and unmapping
    // (and faulting in) each one, and do not hand freed heap back after every reply.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    static std::mutex logMutex;
    auto log = [](const std::string& line) {
        const std::string text = line + "\n";
        std::lock_guard lock(logMutex);
        std::fwrite(text.data(), 1, text.size(), stderr);
    };
    skymap_server::FrontSettings settings;
    settings.workers = int(workers);
    settings.maxConnections = int(std::min(maxConnections, std::max(16LL, DescriptorRoom() - 64)));
    settings.headerTimeout = headerTimeout;
    settings.idleTimeout = idleTimeout;
    skymap_server::RouteSettings routes;
    routes.otherStars = std::size_t(others);
    skymap_server::Store& db = *store;
    auto storeLog = [log](const std::string& line) { log("skymap-server: " + line); };
    skymap_server::HttpFront front(
        settings,
        [&db, routes, storeLog](const skymap_server::HttpRequest& req) {
            return skymap_server::Respond(req, db, routes, storeLog);
        },
        log);
    if (const std::string why = front.Listen(host, int(port)); !why.empty()) {
        std::fprintf(stderr, "skymap-server: cannot listen on %s port %lld: %s\n", host.c_str(), port, why.c_str());
        return 1;
    }
    gFront = &front;
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    const bool v6 = host.find(':') != std::string::npos;
    std::printf("listening on http://%s%s%s:%d\n", v6 ? "[" : "", host.c_str(), v6 ? "]" : "", front.port());
    std::fflush(stdout);
    front.Run();
    gFront = nullptr;
    return 0;
}

int AddStar(Options& opt) {
    for (const char* key : {"uid", "name", "ra", "dec", "mag"})
        if (!opt.count(key)) return Usage(std::string("--") + key + " is needed");
    skymap_server::StarInput star;
    star.uid = opt["uid"];
    star.name = opt["name"];
    star.desc = opt["desc"];
    star.constellation = opt["constellation"];
    if (!ToDouble(opt["ra"], star.ra) || !ToDouble(opt["dec"], star.dec) || !ToDouble(opt["mag"], star.mag))
        return Usage("--ra, --dec and --mag must be decimal numbers");
    if (const std::string why = skymap_server::CheckStar(star); !why.empty()) return Usage(why);
    skymap_server::StoreStatus status;
    auto store = skymap_server::OpenStore(opt["db"], 1, status);
    if (!store) return Fail(status);
    if (status = store->AddStar(star); !status.ok()) return Fail(status);
    // The values as read back from the command line, so a typo shows before the user goes looking.
    std::printf("added star for uid %s: %s, ra %.10g h, dec %.10g deg, mag %.10g\n", star.uid.c_str(),
                star.name.c_str(), star.ra, star.dec, star.mag);
    return std::fflush(stdout) == 0 ? 0 : 74;
}

int SetStarmap(Options& opt) {
    if (!opt.count("value")) return Usage("--value is needed");
    skymap_server::StoreStatus status;
    auto store = skymap_server::OpenStore(opt["db"], 1, status);
    if (!store) return Fail(status);
    if (status = store->SetStarmapSwitch(opt["value"]); !status.ok()) return Fail(status);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    static const std::map<std::string, std::set<std::string>> kOptions = {
        {"serve", {"db", "port", "host", "others", "workers", "max-connections", "header-timeout", "idle-timeout"}},
        {"add-star", {"db", "uid", "name", "ra", "dec", "mag", "desc", "constellation"}},
        {"set-starmap", {"db", "value"}},
    };
    auto allowed = kOptions.find(command);
    if (allowed == kOptions.end()) return Usage("unknown command: " + command);
    Options opt;
    if (const std::string why = ParseOptions(argc, argv, allowed->second, opt); !why.empty()) return Usage(why);
    if (opt["db"].empty()) return Usage("--db is needed");
    if (command == "serve") return Serve(opt);
    if (command == "add-star") return AddStar(opt);
    return SetStarmap(opt);
}
