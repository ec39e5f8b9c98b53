#include "core/Dumps.h"

#include <map>

namespace skymap {
namespace {
std::map<std::string, DumpFn>& Providers() {
    static std::map<std::string, DumpFn> p;
    return p;
}
}  // namespace

void RegisterDump(const std::string& name, DumpFn fn) { Providers()[name] = fn; }

std::string RunDump(const std::string& name, bool* found) {
    auto it = Providers().find(name);
    if (found) *found = it != Providers().end();
    return it == Providers().end() ? std::string() : it->second();
}

}  // namespace skymap
