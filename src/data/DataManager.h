// Reads the catalogue bundle "csv.byte": checks its header, splits it into tables and hands each
// table to the manager registered under its file name. Holds no rows itself.
#pragma once

#include "platform/core/task.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skymap::Game {

class ITableManager;

// What became of one bundle load (for the command line and the tests; the module only cares
// whether start-up may go on).
enum class BundleStatus { Loaded, HeaderMismatch, DecodeFailed };

struct BundleResult {
    BundleStatus status = BundleStatus::DecodeFailed;
    std::string error;  // reason of a decode failure
};

class DataManager {
public:
    static DataManager& Instance();

    // Start-up load: waits one frame, reads the bundle, decodes it and completes `sources`. A read
    // or decode failure is logged and leaves `sources` uncompleted; a header or version mismatch
    // still completes it (the module starts with empty tables). The task itself never fails, so
    // it may be awaited or forgotten.
    static Task Init(CompletionSource<void> sources);

    // Decodes a whole bundle. False on a header text or version mismatch (no table touched);
    // any decode failure throws PacketError, and the tables read before it keep their rows.
    bool LoadCSV(std::span<const std::uint8_t> bytes);

    // LoadCSV with every outcome reported instead of thrown.
    BundleResult TryLoadCSV(std::span<const std::uint8_t> bytes);

    // The manager filed under a table name such as "Data\\Config.csv" (folder, extension and
    // case ignored); null when the registry has none.
    static ITableManager* FindTable(std::string_view pathName);
    // The eight registered managers with their table names, in registry order.
    static const std::vector<std::pair<const char*, ITableManager*>>& Tables();
    // A table's file name inside its path name: what follows the last "\".
    static std::string TableFileName(std::string_view pathName);

    // The read-only data folder (the "assets" setting, SKYMAP_ASSETS, else the source tree's assets
    // folder) and the bundle in it (the "catalog" setting, SKYMAP_CATALOG, overrides the path).
    static std::string DataFolder();
    static std::string CatalogPath();

    // Empties every table and its filed lists (tests; the module loads once per run).
    static void ResetTablesForTests();

};

// The largest bundle read: the catalogue is about 1 MB, so anything far past that is not one.
constexpr std::size_t kMaxBundleBytes = 256u << 20;
// Reads a whole regular file of at most kMaxBundleBytes; false (with the reason in `why`) when it
// does not exist, is a directory or device, is larger, or cannot be read.
bool ReadAllBytes(const std::string& path, std::vector<std::uint8_t>& out, std::string* why = nullptr);

}  // namespace skymap::Game
