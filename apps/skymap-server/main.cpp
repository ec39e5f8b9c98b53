// skymap-server: serve the module's own server from a SQLite file, or add a star to it.
#include <httplib.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "server.h"
#include "store.h"

namespace {

constexpr const char* kUsage =
    "usage: skymap-server serve --db FILE [--port N] [--host ADDRESS]\n"
    "       skymap-server add-star --db FILE --uid UID --name NAME --ra HOURS --dec DEG --mag M [--desc TEXT]\n"
    "                              [--constellation NAME]\n"
    "       skymap-server set-starmap --db FILE --value TEXT\n"
    "serve listens on 127.0.0.1 unless --host says otherwise; --port 0 picks a free port.\n"
    "add-star prints the star it added: added star for uid UID: NAME, ra HOURS h, dec DEG deg, mag M\n"
    "Once listening it prints one line: listening on http://HOST:PORT\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 64;
}

// --key value pairs; false on a stray word or a key without a value.
bool ParseOptions(int argc, char** argv, std::map<std::string, std::string>& out) {
    for (int i = 2; i < argc; i += 2) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc) return false;
        out[key.substr(2)] = argv[i + 1];
    }
    return true;
}

bool ToDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

httplib::Server* gServer = nullptr;
void Stop(int) {
    if (gServer) gServer->stop();
}

int Serve(std::map<std::string, std::string>& opt) {
    double port = 8080;
    if (opt.count("port") && (!ToDouble(opt["port"], port) || port < 0 || port > 65535 || port != std::floor(port)))
        return Usage();
    const std::string host = opt.count("host") ? opt["host"] : "127.0.0.1";
    skymap_server::Store store(opt["db"]);
    if (!store.ok()) {
        std::fprintf(stderr, "skymap-server: %s\n", store.error().c_str());
        return 1;
    }
    httplib::Server server;
    skymap_server::AddRoutes(server, store);
    int bound = int(port);
    if (bound == 0) {
        bound = server.bind_to_any_port(host.c_str());
    } else if (!server.bind_to_port(host.c_str(), bound)) {
        bound = -1;
    }
    if (bound < 0) {
        std::fprintf(stderr, "skymap-server: cannot listen on %s:%d\n", host.c_str(), int(port));
        return 1;
    }
    gServer = &server;
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::printf("listening on http://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}

int AddStar(std::map<std::string, std::string>& opt) {
    skymap_server::StarInput star;
    star.uid = opt["uid"];
    star.name = opt["name"];
    star.desc = opt["desc"];
    star.constellation = opt["constellation"];
    if (!ToDouble(opt["ra"], star.ra) || !ToDouble(opt["dec"], star.dec) || !ToDouble(opt["mag"], star.mag)) {
        std::fputs("skymap-server: --ra, --dec and --mag must be numbers\n", stderr);
        return 64;
    }
    skymap_server::Store store(opt["db"]);
    if (!store.ok()) {
        std::fprintf(stderr, "skymap-server: %s\n", store.error().c_str());
        return 1;
    }
    const std::string why = store.AddStar(star);
    if (!why.empty()) {
        std::fprintf(stderr, "skymap-server: %s\n", why.c_str());
        return 64;
    }
    // The values as read back from the command line, so a typo shows before the user goes looking.
    std::printf("added star for uid %s: %s, ra %.10g h, dec %.10g deg, mag %.10g\n", star.uid.c_str(),
                star.name.c_str(), star.ra, star.dec, star.mag);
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
    std::map<std::string, std::string> opt;
    if (!ParseOptions(argc, argv, opt) || opt["db"].empty()) return Usage();
    if (command == "serve") return Serve(opt);
    if (command == "add-star") return AddStar(opt);
    if (command == "set-starmap") {
        skymap_server::Store store(opt["db"]);
        if (!store.ok()) {
            std::fprintf(stderr, "skymap-server: %s\n", store.error().c_str());
            return 1;
        }
        store.SetStarmapSwitch(opt["value"]);
        return 0;
    }
    return Usage();
}
