// Named state read-outs for scripted sessions ("dump view", "dump labels", "dump state").
// The folder that owns the state registers its provider; each returns the fields of one JSON
// object (without braces, keys in order), e.g. "\"mode\":\"Legacy\",\"fov\":60".
#pragma once

#include <string>

namespace skymap {

using DumpFn = std::string (*)();

void RegisterDump(const std::string& name, DumpFn fn);
// Empty when nothing provides that dump.
std::string RunDump(const std::string& name, bool* found = nullptr);

struct DumpRegistration {
    DumpRegistration(const char* name, DumpFn fn) { RegisterDump(name, fn); }
};

}  // namespace skymap

#define SKYMAP_DUMP_CAT2(a, b) a##b
#define SKYMAP_DUMP_CAT(a, b) SKYMAP_DUMP_CAT2(a, b)
#define SKYMAP_DUMP(name, fn) \
    static ::skymap::DumpRegistration SKYMAP_DUMP_CAT(skymap_dump_reg_, __LINE__){name, fn}
