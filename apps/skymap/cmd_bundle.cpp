// skymap bundle info FILE: loads a catalogue bundle and prints what it holds as one JSON line.
// Exit 0 loaded, 2 header or version mismatch, 1 decode failure (the reason is in the line and on
// stderr), 64 bad arguments.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/skymap/command.h"
#include "apps/skymap/options.h"
#include "data/DataManager.h"
#include "data/DataTables.h"
#include "platform/services/host.h"
#include "sky/DeepStarFile.h"

namespace {

std::string JsonString(const std::string& s) {
    std::string out;
    skymap::AppendJsonString(out, s);
    return out;
}

constexpr const char* kNote =
    "Prints {\"loaded\":…,\"reason\":…,\"bytes\":…,\"tables\":{NAME:ROWS,…}} (reason only when not loaded);\n"
    "for the deep star file {\"loaded\":…,\"kind\":\"deep stars\",\"bytes\":…,\"stars\":…,\"zones\":…,\"bands\":[…],…}.\n"
    "exit status: 0 loaded; 1 not a readable regular file, or a decode failure (the reason in the line\n"
    "and on stderr); 2 a header or version mismatch (the module would start with an empty sky);\n"
    "64 bad arguments.";

// The deep star file starts with its own magic; anything else is taken as a catalogue bundle.
bool IsDeepStarFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;  // never opens a pipe or a device
    char head[8] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool deep = std::fread(head, 1, 8, f) == 8 && std::memcmp(head, skymap::deep::kMagic, 8) == 0;
    std::fclose(f);
    return deep;
}

int DeepStarInfo(const std::string& path) {
    skymap::deep::File deep;
    std::string why;
    if (!deep.Open(path, &why)) {
        std::printf("{\"loaded\":false,\"kind\":\"deep stars\",\"reason\":%s}\n", JsonString(why).c_str());
        std::fprintf(stderr, "skymap bundle: %s\n", why.c_str());
        return 1;
    }
    std::string bands;
    for (int b = 0; b < skymap::deep::kBands; ++b) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%.4g", b ? "," : "", double(deep.BandFaintLimit(b)));
        bands += buf;
    }
    std::printf("{\"loaded\":true,\"kind\":\"deep stars\",\"bytes\":%llu,\"stars\":%llu,\"zones\":%d,\"bands\":[%s],"
                "\"epoch\":%.6g}\n",
                (unsigned long long)deep.Bytes(), (unsigned long long)deep.StarCount(),
                skymap::deep::Tiling::ZoneCount(), bands.c_str(), double(skymap::deep::kEpoch));
    return 0;
}

int BundleCommand(int argc, char** argv) {
    using skymap::app::Options;
    std::optional<std::string> action, file;
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0) {
        Options o("bundle info", "What a catalogue bundle (csv.byte) or the deep star file (deepstars.tiles) holds, as one JSON line.");
        o.Positional("FILE", file, "the bundle").Required();
        o.Note(kNote);
        if (auto rc = o.Parse(argc - 1, argv + 1)) return *rc;
    } else {
        Options o("bundle", "Catalogue bundles: `skymap bundle info FILE` says what one holds.");
        o.Positional("info", action, "the only action").Required();
        o.Positional("FILE", file, "the bundle").Required();
        o.Note(kNote);
        if (auto rc = o.Parse(argc, argv)) return *rc;
        return o.Fail("unknown action " + *action + ": the action is info");
    }
    using namespace skymap::Game;
    const std::string path = *file;
    if (IsDeepStarFile(path)) return DeepStarInfo(path);
    BundleResult result;
    std::vector<std::uint8_t> bytes;
    std::string why;
    const bool unread = !ReadAllBytes(path, bytes, &why);
    if (unread) {
        result.status = BundleStatus::DecodeFailed;
        result.error = why;
        bytes.clear();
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
            // A read failure names its file already; a decode failure is said of the file too.
            std::fprintf(stderr, "skymap bundle: %s\n", (unread ? result.error : path + ": " + result.error).c_str());
            return 1;
    }
    return 1;
}

}  // namespace

SKYMAP_COMMAND("bundle", BundleCommand, "bundle info FILE: what a catalogue bundle holds, as one JSON line");
