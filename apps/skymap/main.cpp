// skymap: the module's command-line front end (render, run, desktop, ephem, altaz, color, bundle).
#include "apps/skymap/command.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace skymap::app {
namespace {
// fn gets the argument list starting at the command's own name. summary is kept as a bare pointer,
// so the text must live as long as the registry.
struct Entry { CommandFn fn; const char* summary; };
// The map is built on the first call, so a registration that runs during static initialization
// finds it ready whatever order the source files initialize in.
std::map<std::string, Entry>& Registry() {
    static std::map<std::string, Entry> r;
    return r;
}

void PrintCommands(std::FILE* out) {
    std::fprintf(out, "usage: skymap COMMAND [OPTIONS]   (skymap COMMAND --help lists its options)\n\ncommands:\n");
    for (auto& [name, e] : Registry()) std::fprintf(out, "  %-9s %s\n", name.c_str(), e.summary);
}
}  // namespace

CommandRegistration::CommandRegistration(const char* name, CommandFn fn, const char* summary) {
    // Registering a name a second time replaces the earlier entry.
    Registry()[name] = Entry{fn, summary};
}
}  // namespace skymap::app

int main(int argc, char** argv) {
    using namespace skymap::app;
    if (argc < 2) {
        PrintCommands(stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        PrintCommands(stdout);
        return 0;
    }
    auto it = Registry().find(argv[1]);
    if (it == Registry().end()) {
        std::fprintf(stderr, "skymap: unknown command '%s'\n", argv[1]);
        PrintCommands(stderr);
        return kExitUsage;
    }
    // Shifting by one makes the command name argv[0], so Options::Parse, which starts at index 1,
    // sees the first real argument.
    return it->second.fn(argc - 1, argv + 1);
}
