// Keeps, in place, only the proper motions of the catalogue's own stars, for the browser's
// package: the Hipparcos table holds 118 000 stars, the catalogue under 9 000, and the page loads
// the whole file before its first frame. The deep star tiles, which would need the rest, stay out
// of the page's package anyway.
// Usage: skymap_prune_motions CSV.BYTE HIP_PM.TSV
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/DataManager.h"
#include "data/DataTables.h"

using namespace skymap::Game;

namespace {
template <class Manager>
void CollectHip(const Manager& manager, std::set<std::string>& out) {
    for (const auto& [folder, rows] : manager.DataDic())
        for (const auto& row : *rows)
            if (!row.HIPID.empty()) out.insert(row.HIPID);
    for (const auto& row : manager.DataList())
        if (!row.HIPID.empty()) out.insert(row.HIPID);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: skymap_prune_motions CSV.BYTE HIP_PM.TSV\n");
        return 64;
    }
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadAllBytes(argv[1], bytes, &why)) {
        std::fprintf(stderr, "skymap_prune_motions: %s\n", why.c_str());
        return 1;
    }
    const BundleResult loaded = DataManager::Instance().TryLoadCSV(bytes);
    if (loaded.status != BundleStatus::Loaded) {
        std::fprintf(stderr, "skymap_prune_motions: the catalogue did not load: %s\n", loaded.error.c_str());
        return 1;
    }
    std::set<std::string> hip;
    CollectHip(DataConstellationManager::Instance(), hip);
    CollectHip(DataNewConstellationManager::Instance(), hip);
    if (hip.empty()) {
        std::fprintf(stderr, "skymap_prune_motions: the catalogue names no HIP star\n");
        return 1;
    }

    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "skymap_prune_motions: cannot read %s\n", argv[2]);
        return 1;
    }
    std::ostringstream kept;
    std::string line;
    std::size_t rows = 0, keptRows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            kept << line << '\n';
            continue;
        }
        ++rows;
        if (hip.count(line.substr(0, line.find('\t')))) {
            kept << line << '\n';
            ++keptRows;
        }
    }
    in.close();
    if (keptRows == 0) {
        std::fprintf(stderr, "skymap_prune_motions: no catalogue star is in %s; left as it is\n", argv[2]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::trunc);
    out << kept.str();
    if (!out.flush()) {
        std::fprintf(stderr, "skymap_prune_motions: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("skymap_prune_motions: kept %zu of %zu stars\n", keptRows, rows);
    return 0;
}
