// skymap bundle info FILE: loads a catalogue bundle and prints what it holds as one JSON line.
// Exit 0 loaded, 2 header or version mismatch, 1 decode failure (the reason is in the line and on
// stderr), 64 bad arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/skymap/command.h"
#include "data/DataManager.h"
#include "data/DataTables.h"
#include "platform/services/host.h"

namespace {

std::string JsonString(const std::string& s) {
    std::string out;
    skymap::AppendJsonString(out, s);
    return out;
}

int BundleCommand(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "info") != 0) {
        std::fprintf(stderr, "usage: skymap bundle info FILE\n");
        return skymap::app::kExitUsage;
    }
    using namespace skymap::Game;
    const std::string path = argv[2];
    BundleResult result;
    std::vector<std::uint8_t> bytes;
    if (!ReadAllBytes(path, bytes)) {
        result.error = "cannot read " + path;
    } else {
        result = DataManager::Instance().TryLoadCSV(bytes);
    }

    std::string line = "{\"loaded\":";
    line += result.status == BundleStatus::Loaded ? "true" : "false";
    if (result.status == BundleStatus::HeaderMismatch) line += ",\"reason\":\"header or version mismatch\"";
    if (result.status == BundleStatus::DecodeFailed) line += ",\"reason\":" + JsonString(result.error);
    line += ",\"bytes\":" + std::to_string(bytes.size()) + ",\"tables\":{";
    bool first = true;
    for (const auto& [name, manager] : DataManager::Tables()) {
        if (!first) line += ",";
        first = false;
        line += JsonString(name) + ":" + std::to_string(manager->Count());
    }
    line += "}}";
    std::printf("%s\n", line.c_str());

    switch (result.status) {
        case BundleStatus::Loaded: return 0;
        case BundleStatus::HeaderMismatch: return 2;
        case BundleStatus::DecodeFailed:
            std::fprintf(stderr, "skymap bundle: %s\n", result.error.c_str());
            return 1;
    }
    return 1;
}

}  // namespace

SKYMAP_COMMAND("bundle", BundleCommand, "bundle info FILE");
