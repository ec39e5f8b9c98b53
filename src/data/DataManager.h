// Reads the catalogue bundle "csv.byte": checks its header, splits it into tables and hands each
// table to the manager registered under its file name. Holds no rows itself.
#pragma once

#include <cstdint>
#include <functional>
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
    // Step 2 of a table: the last piece after every "\".
    static std::string TableFileName(std::string_view pathName);

    // The read-only data folder (SKYMAP_ASSETS, else the build's assets folder) and the bundle in
    // it (SKYMAP_CATALOG overrides the whole path).
    static std::string DataFolder();
    static std::string CatalogPath();

    // Empties every table and its filed lists (tests; the module loads once per run).
    static void ResetTablesForTests();

    // Where the loader's log lines go; silent unless set (the module's switchable log sets it).
    static void SetLogSink(std::function<void(std::string_view)> sink);
    static void Log(std::string_view line);
};

// Reads a whole file; false when it does not exist or cannot be read.
bool ReadAllBytes(const std::string& path, std::vector<std::uint8_t>& out);

}  // namespace skymap::Game
