/*
 * Decodes the catalogue bundle from memory, and reads whole files into memory. LoadCSV walks the
 * header with a Cursor over the caller's bytes, copies the outer packet into a PacketBuffer and
 * cuts that into length-prefixed tables, each handed to the manager FindTable picks by name. The
 * rows end up in process-wide managers, so nothing is rolled back when a later table fails, and a
 * file name once filed is refused on the next load until ResetTablesForTests runs. TryLoadCSV
 * takes the same path with exceptions turned into a status.
 */
#include "data/DataManager.h"

#include "data/DataTables.h"
#include "data/DynamicPacket.h"
#include "platform/core/log.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace skymap::Game {
namespace {

void Log(std::string_view line) { CustomDebug::Log(line); }

// Folds ASCII A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The bundle's outer layer is read straight from the caller's bytes, without a copy.
class Cursor {
public:
    // Keeps only the view: the caller's bytes must outlive the cursor and the pointers Take
    // returns.
    explicit Cursor(std::span<const std::uint8_t> b) : m_b(b) {}
    std::size_t Remaining() const { return m_b.size() - m_pos; }
    const std::uint8_t* Take(std::size_t n) {
        // Comparing with what is left, rather than adding n to m_pos, cannot overflow, and a
        // refused read leaves the position where it was.
        if (n > Remaining()) throw PacketError("unexpected end of data");
        const std::uint8_t* p = m_b.data() + m_pos;
        m_pos += n;
        return p;
    }
    std::uint32_t ReadUInt32() {
        const std::uint8_t* p = Take(4);
        // Low byte first. The top byte is widened before its shift because 0x80 or more shifted by
        // 24 does not fit a signed int.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
    }
    // A string with a 7-bit encoded length prefix (at most five prefix bytes).
    std::string Read7BitString() {
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28) throw PacketError("bad header string length");
            const std::uint8_t b = *Take(1);
            // Low seven bits come first: AC 02 gives 0x2C | (2 << 7) = 44 + 256 = 300.
            length |= std::uint32_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) break;
        }
        if (length > Remaining()) throw PacketError("unexpected end of data");
        const std::uint8_t* p = Take(length);
        return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(p), length));
    }

private:
    std::span<const std::uint8_t> m_b;
    std::size_t m_pos = 0;
};

}  // namespace

DataManager& DataManager::Instance() {
    static DataManager instance;
    return instance;
}

const std::vector<std::pair<const char*, ITableManager*>>& DataManager::Tables() {
    // LoadCSV throws on a table that is not listed here, so a new table needs an entry whose key
    // equals its file name without the extension.
    static const std::vector<std::pair<const char*, ITableManager*>> tables = {
        {"Config", &DataConfigManager::Instance()},
        {"Constellation", &DataConstellationManager::Instance()},
        {"ConstellationLine", &DataConstellationLineManager::Instance()},
        {"ConstellationName", &DataConstellationNameManager::Instance()},
        {"Nebula", &DataNebulaManager::Instance()},
        {"NewConstellation", &DataNewConstellationManager::Instance()},
        {"StarLevel", &DataStarLevelManager::Instance()},
        {"SunSystem", &DataSunSystemManager::Instance()},
    };
    return tables;
}

std::string DataManager::TableFileName(std::string_view pathName) {
    const std::size_t slash = pathName.rfind('\\');
    return std::string(slash == std::string_view::npos ? pathName : pathName.substr(slash + 1));
}

ITableManager* DataManager::FindTable(std::string_view pathName) {
    std::string name = TableFileName(pathName);
    // The folder goes before the extension, so a dot in a folder name cannot cut the table name:
    // "v1.2/Config" becomes "Config", then "config".
    if (std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    name = Lower(name);
    for (const auto& [key, manager] : Tables())
        if (Lower(key) == name) return manager;
    return nullptr;
}

bool DataManager::LoadCSV(std::span<const std::uint8_t> bytes) {
    Log("start load csv");
    Cursor in(bytes);
    // Header and version.
    const std::string header = in.Read7BitString();
    const std::uint32_t version = in.ReadUInt32();
    // Both fields are read before this test, so input too short to hold them throws instead of
    // returning false.
    if (header != "csv ver" || version != 1) return false;

    // Outer packet: up to N bytes.
    const std::int32_t n = static_cast<std::int32_t>(in.ReadUInt32());
    if (n < 0) throw PacketError("negative outer packet length " + std::to_string(n));
    // A declared length beyond the input is clipped, not refused: 1000 with 600 bytes left takes
    // 600, and the shortage shows only when a table read runs out.
    const std::size_t outerSize = std::min<std::size_t>(static_cast<std::size_t>(n), in.Remaining());
    PacketBuffer outer(std::span<const std::uint8_t>(in.Take(outerSize), outerSize));

    const std::int32_t tableCount = outer.ReadInt32();
    Log("read csv finish");
    for (std::int32_t i = 0; i < tableCount; ++i) {
        const std::int32_t length = outer.ReadInt32();
        if (length < 0) throw PacketError("negative table length " + std::to_string(length));
        // Each table decodes from its own copy, so it cannot read into its neighbour, and `outer`
        // already stands at the next table however much of this one is used.
        PacketBuffer table(outer.ReadBytes(length));
        const std::string pathName = table.ReadString();
        const std::string fileName = TableFileName(pathName);
        ITableManager* manager = FindTable(pathName);
        if (!manager) throw PacketError("unknown table '" + pathName + "'");
        // A repeated table is refused before it can replace the rows already loaded.
        if (manager->HasFolder(fileName)) throw PacketError("table '" + fileName + "' is already loaded");
        // Deserialize must come first: it installs a new row list, and SetDataTips files whatever
        // list is current.
        manager->Deserialize(table);
        manager->SetDataTips(fileName);
    }
    Log("init csv finish");
    return true;
}

BundleResult DataManager::TryLoadCSV(std::span<const std::uint8_t> bytes) {
    BundleResult result;
    try {
        result.status = LoadCSV(bytes) ? BundleStatus::Loaded : BundleStatus::HeaderMismatch;
    } catch (const std::exception& e) {
        result.status = BundleStatus::DecodeFailed;
        result.error = e.what();
    }
    return result;
}

void DataManager::ResetTablesForTests() {
    for (const auto& [name, manager] : Tables()) manager->ResetForTests();
}

bool ReadAllBytes(const std::string& path, std::vector<std::uint8_t>& out, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = path + ": " + reason;
        return false;
    };
    // A directory opens as a stream here and reports a nonsense size, and a device never ends:
    // only regular files are read, and only up to the cap.
    std::error_code ec;
    // The error_code form does not throw. It follows symbolic links, so a link to a regular file
    // is accepted.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return fail("no such file");
    if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail("cannot read its size");
    // Tested before `out` is resized, so an oversized file costs no memory. A file of exactly the
    // cap passes.
    if (size > kMaxBundleBytes) return fail("larger than " + std::to_string(kMaxBundleBytes >> 20) + " MiB");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be opened");
    out.resize(static_cast<std::size_t>(size));
    // A zero-size file skips the read and succeeds with `out` empty; a short read fails, with
    // `out` already resized.
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size)))
        return fail("cannot be read");
    return true;
}

}  // namespace skymap::Game
