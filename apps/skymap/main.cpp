// skymap: the module's command-line front end (render, run, desktop, ephem, altaz, color, bundle).
#include "apps/skymap/command.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace skymap::app {
namespace {
struct Entry { CommandFn fn; const char* usage; };
std::map<std::string, Entry>& Registry() {
    static std::map<std::string, Entry> r;
    return r;
}
}  // namespace

CommandRegistration::CommandRegistration(const char* name, CommandFn fn, const char* usage) {
    Registry()[name] = Entry{fn, usage};
}
}  // namespace skymap::app

int main(int argc, char** argv) {
    using namespace skymap::app;
    auto& reg = Registry();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(stderr, "usage: skymap COMMAND [ARGS]\n");
        for (auto& [name, e] : reg) std::fprintf(stderr, "  %s\n", e.usage);
        return argc < 2 ? kExitUsage : 0;
    }
    auto it = reg.find(argv[1]);
    if (it == reg.end()) {
        std::fprintf(stderr, "skymap: unknown command '%s'\n", argv[1]);
        return kExitUsage;
    }
    return it->second.fn(argc - 1, argv + 1);
}
