// The bundle loader: header and version, table names, and the outcome of every kind of bad input.
#include "data/DataManager.h"
#include "data/DataTables.h"
#include "data/DynamicPacket.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace skymap::Game;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Outer writes the packet and ignores the name field, which is why cases with a damaged packet can
// leave it "".
struct TableSpec {
    std::string name;
    Bytes packet;  // the table's own packet: name, then rows
};

// The name goes before the rows because it selects the manager, and with it the row type needed to
// decode what follows.
template <class T>
TableSpec Table(const std::string& name, std::vector<T> rows) {
    PacketBuffer p;
    p.Write(name);
    p.Write(rows);
    return {name, p.Bytes()};
}

// Layout: an Int32 table count, then for each table an Int32 byte length and its packet. Count and
// lengths are true here; the failure tests build false ones by hand.
Bytes Outer(const std::vector<TableSpec>& tables) {
    PacketBuffer outer;
    outer.Write(static_cast<std::int32_t>(tables.size()));
    for (const auto& t : tables) {
        outer.Write(static_cast<std::int32_t>(t.packet.size()));
        outer.Write(t.packet, t.packet.size());
    }
    return outer.Bytes();
}

// Puts 16 bytes before the outer packet with the default header: length at 0, text at 1 to 7,
// version at 8 to 11, outer length at 12 to 15. Tests below patch bytes at these offsets, so a
// layout change must be carried over to them.
Bytes Bundle(const Bytes& outer, std::uint32_t version = 1, const char* header = "csv ver") {
    PacketBuffer b;
    const std::size_t n = std::strlen(header);
    // A single byte of this prefix holds lengths up to 127, so the header text must stay shorter
    // than 128 bytes.
    b.Write(static_cast<std::uint8_t>(n));  // one-byte 7-bit length prefix
    b.Write(std::span(reinterpret_cast<const std::uint8_t*>(header), n), n);
    b.Write(static_cast<std::int32_t>(version));
    b.Write(static_cast<std::int32_t>(outer.size()));
    b.Write(outer, outer.size());
    return b.Bytes();
}

// Derives the URL from the id, 8 giving "u8", so a test can check that a text column stayed with
// its row.
std::vector<DataConfig> Configs(std::initializer_list<int> ids) {
    std::vector<DataConfig> rows;
    for (int id : ids) {
        DataConfig c;
        c.SettingID = id;
        c.UpdateURL = "u" + std::to_string(id);
        rows.push_back(c);
    }
    return rows;
}

std::vector<DataSunSystem> Bodies(std::initializer_list<const char*> names) {
    std::vector<DataSunSystem> rows;
    for (const char* n : names) {
        DataSunSystem s;
        s.Name = n;
        s.Tips = std::string(n) + " tips";
        rows.push_back(s);
    }
    return rows;
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override { DataManager::ResetTablesForTests(); }
    void TearDown() override { DataManager::ResetTablesForTests(); }
    // Sums over all managers, so a zero shows that no table took rows, not just the one under
    // test.
    static int TotalRows() {
        int n = 0;
        for (const auto& [name, m] : DataManager::Tables()) n += m->Count();
        return n;
    }
};

}  // namespace

// The manager lookup ignores folders, letter case and a missing ".csv", while the filed name loses
// just the part up to the last backslash. "Data\\Sub\\CONFIG.CSV" thus reaches the Config manager
// but is filed as "CONFIG.CSV".
TEST_F(Loader, TableNamesReachTheirManagers) {
    struct Case {
        const char* pathName;
        const char* filedAs;
    };
    const Case cases[] = {
        {"Data\\Config.csv", "Config.csv"},
        {"Data\\Sub\\CONFIG.CSV", "CONFIG.CSV"},
        {"Config.csv", "Config.csv"},
        {"config", "config"},
        {"Data/Config.csv", "Data/Config.csv"},  // "/" is a folder for the lookup, kept in the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathName);
        // Two cases file under "Config.csv"; without the reset the second would fail as already
        // loaded.
        DataManager::ResetTablesForTests();
        ASSERT_TRUE(DataManager::Instance().LoadCSV(Bundle(Outer({Table(c.pathName, Configs({7, 8}))}))));
        auto& m = DataConfigManager::Instance();
        ASSERT_EQ(m.Count(), 2);
        EXPECT_EQ(m.DataList()[0]._Folder, c.filedAs);
        EXPECT_EQ(m.DataList()[1]._Folder, c.filedAs);
        EXPECT_EQ(m.DataDic().count(c.filedAs), 1u);
        EXPECT_EQ(m.DataList()[1].UpdateURL, "u8");
    }
}

TEST_F(Loader, HeaderOrVersionMismatchLoadsNothing) {
    const Bytes outer = Outer({Table("Data\\Config.csv", Configs({1}))});
    struct Case {
        const char* name;
        Bytes bundle;
    };
    Bytes bomHeader = Bundle(outer);
    // Byte 0 is the length, so this turns "csv ver" into "Csv ver": the header comparison minds
    // letter case.
    bomHeader[1] = 'C';
    const Case cases[] = {
        {"version 2", Bundle(outer, 2)},
        {"version 0", Bundle(outer, 0)},
        {"other header text", Bundle(outer, 1, "csv vex")},
        {"capitalised header", bomHeader},
        {"shorter header", Bundle(outer, 1, "csv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BundleResult r = DataManager::Instance().TryLoadCSV(c.bundle);
        EXPECT_EQ(r.status, BundleStatus::HeaderMismatch) << r.error;
        // The tables are not reset between cases, so rows let in by any earlier bundle would also
        // show here.
        EXPECT_EQ(TotalRows(), 0);
        EXPECT_TRUE(DataConfigManager::Instance().DataDic().empty());
    }
}

// A count of 0 is a valid bundle, so the result is success and not a mismatch or a decode failure.
TEST_F(Loader, ZeroTablesLoadsEmpty) {
    EXPECT_TRUE(DataManager::Instance().LoadCSV(Bundle(Outer({}))));
    EXPECT_EQ(TotalRows(), 0);
}

// A load is not rolled back. Each case puts a good Config table first and the fault after it, then
// checks that Config keeps its two rows while the failing table leaves none.
TEST_F(Loader, DecodeFailuresKeepTheTablesReadBefore) {
    const TableSpec config = Table("Data\\Config.csv", Configs({1, 2}));
    const TableSpec bodies = Table("Data\\SunSystem.csv", Bodies({"日", "月"}));
    // Takes the length apart from the packet, so a case can state one that does not match, such as
    // -5 or 100000.
    auto withLength = [](const TableSpec& t, std::int32_t length) {
        PacketBuffer p;
        p.Write(length);
        p.Write(t.packet, t.packet.size());
        return p.Bytes();
    };
    // The count is given apart from the parts for the same reason: 3 with one part makes the
    // loader look for a second table that is not there.
    auto outerOf = [](std::int32_t count, std::initializer_list<Bytes> parts) {
        PacketBuffer p;
        p.Write(count);
        for (const auto& b : parts) p.Write(b, b.size());
        return p.Bytes();
    };
    Bytes zeroPrefixName = bodies.packet;
    // The first two bytes of a table packet are the length prefix of its name.
    zeroPrefixName[0] = zeroPrefixName[1] = 0;
    Bytes cutRows = bodies.packet;
    // The last row ends with "月 tips", 8 bytes and a terminator. Cutting 3 leaves 6 of the 9 that
    // its prefix promises. The case states the shortened length, so the failure arises inside the
    // table and not in the outer packet.
    cutRows.resize(cutRows.size() - 3);
    struct Case {
        const char* name;
        Bytes outer;
        const char* reason;  // part of the error text
    };
    // "Other\\Config.csv" counts as a repeat because its folder is dropped and the name filed is
    // again "Config.csv".
    const Case cases[] = {
        {"unknown table", Outer({config, Table("Data\\Planets.csv", Bodies({"x"}))}), "unknown table"},
        {"repeated table", Outer({config, Table("Other\\Config.csv", Configs({9}))}), "already loaded"},
        {"negative table length", outerOf(2, {withLength(config, config.packet.size()), withLength(bodies, -5)}),
         "negative"},
        {"table length past the end",
         outerOf(2, {withLength(config, config.packet.size()), withLength(bodies, 100000)}), "end of data"},
        {"more tables than present", outerOf(3, {withLength(config, config.packet.size())}), "end of data"},
        {"table name prefix 0",
         outerOf(2, {withLength(config, config.packet.size()),
                     withLength({"", zeroPrefixName}, static_cast<std::int32_t>(zeroPrefixName.size()))}),
         "prefix 0"},
        {"rows cut short",
         outerOf(2, {withLength(config, config.packet.size()),
                     withLength({"", cutRows}, static_cast<std::int32_t>(cutRows.size()))}),
         "end of data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager::ResetTablesForTests();
        const BundleResult r = DataManager::Instance().TryLoadCSV(Bundle(c.outer));
        EXPECT_EQ(r.status, BundleStatus::DecodeFailed);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        auto& m = DataConfigManager::Instance();
        ASSERT_EQ(m.Count(), 2);  // the first table keeps its rows, also after a repeat of it
        // A value of 9 in this table would mean that the repeated table had replaced the first
        // one.
        EXPECT_EQ(m.DataList()[1].SettingID, 2);
        EXPECT_EQ(DataSunSystemManager::Instance().Count(), 0);
    }
}

TEST_F(Loader, BrokenOuterLayerFails) {
    const Bytes good = Bundle(Outer({Table("Data\\Config.csv", Configs({1}))}));
    Bytes negativeN = good;
    // Sets the Int32 outer length to -1.
    negativeN[12] = negativeN[13] = negativeN[14] = negativeN[15] = 0xFF;
    Bytes longPrefix = good;
    // The value becomes 0x63 * 128 + 7 = 12679, with 0x63 being the letter 'c'.
    longPrefix[0] = 0x87;  // the 7-bit length goes on into the next byte: 'c' | 7 → far past the end
    // The last case keeps 8 bytes, the length and the seven letters, so the failure comes at the
    // version.
    for (const auto& [name, bundle] : {std::pair<const char*, Bytes>{"negative outer length", negativeN},
                                       {"header length past the end", longPrefix},
                                       {"empty file", Bytes{}},
                                       {"header only", Bytes(good.begin(), good.begin() + 8)}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DataManager::Instance().TryLoadCSV(bundle).status, BundleStatus::DecodeFailed);
        EXPECT_EQ(TotalRows(), 0);
    }
}

// Every prefix of a valid bundle, and every single-byte corruption of it, ends in one of the three
// outcomes without a crash; run under the sanitizers this also shows no out-of-bounds read.
TEST_F(Loader, TruncatedAndCorruptedBundlesNeverCrash) {
    const Bytes good = Bundle(Outer({Table("Data\\Config.csv", Configs({1, 2})),
                                     Table("Data\\SunSystem.csv", Bodies({"日", "月", "火星"}))}));
    // Stops one byte short of the full size, since the whole bundle would load.
    for (std::size_t n = 0; n < good.size(); ++n) {
        DataManager::ResetTablesForTests();
        const BundleResult r = DataManager::Instance().TryLoadCSV(std::span(good.data(), n));
        // The outer length allows a short outer packet; every cut still breaks a read somewhere.
        EXPECT_NE(r.status, BundleStatus::Loaded) << "prefix " << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        // 0x00 empties lengths and counts, 0xFF can make them negative or huge, and 0x80 sets the
        // bit that carries the header length into the next byte. The status is not checked, as
        // some changes still load: a byte that already was 0, or a damaged letter in a tip.
        for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
            Bytes bad = good;
            bad[i] = v;
            DataManager::ResetTablesForTests();
            (void)DataManager::Instance().TryLoadCSV(bad);
        }
    }
    // After all the bad input, a reset must be enough for the intact bundle to load in full.
    DataManager::ResetTablesForTests();
    EXPECT_EQ(DataManager::Instance().TryLoadCSV(good).status, BundleStatus::Loaded);
    EXPECT_EQ(DataSunSystemManager::Instance().Count(), 3);
}

TEST_F(Loader, BytesAfterTheOuterPacketAreIgnored) {
    Bytes b = Bundle(Outer({Table("Data\\SunSystem.csv", Bodies({"日"}))}));
    // The outer length says where the packet ends, so these four bytes lie outside what is
    // decoded.
    b.insert(b.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_TRUE(DataManager::Instance().LoadCSV(b));
    EXPECT_EQ(DataSunSystemManager::Instance().Count(), 1);
}
