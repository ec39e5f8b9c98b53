// The packet codec: byte layouts, the shared position, and every way a read can fail.
#include "data/DataTables.h"
#include "data/DynamicPacket.h"

#include <gtest/gtest.h>

#include <functional>

using namespace skymap::Game;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Starts from a fresh buffer, so the returned bytes are the whole output of that one write, prefix
// and terminator included.
Bytes Written(const std::function<void(PacketBuffer&)>& write) {
    PacketBuffer p;
    write(p);
    return p.Bytes();
}

// The lambda lets each row pick its own Write overload by argument type: std::int32_t{-2} gives
// four bytes, std::uint16_t{0x1234} gives two.
struct LayoutCase {
    const char* name;
    std::function<void(PacketBuffer&)> write;
    Bytes bytes;
};

}  // namespace

// Numbers go low byte first. A string has a two-byte prefix that counts its UTF-8 bytes plus one
// terminator: "abc" is 3 + 1 = 4, an empty string is 1, and the single character "日" is 3 + 1 = 4.
// List prefixes count elements and have no terminator.
TEST(PacketCodec, ByteLayouts) {
    const LayoutCase cases[] = {
        {"string abc", [](PacketBuffer& p) { p.Write(std::string("abc")); }, {0x04, 0x00, 0x61, 0x62, 0x63, 0x00}},
        {"empty string", [](PacketBuffer& p) { p.Write(std::string()); }, {0x01, 0x00, 0x00}},
        {"floats 1 2 3", [](PacketBuffer& p) { p.Write(std::vector<float>{1, 2, 3}); },
         {0x03, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40}},
        {"true", [](PacketBuffer& p) { p.Write(true); }, {0x01}},
        {"false", [](PacketBuffer& p) { p.Write(false); }, {0x00}},
        {"Int32 -2", [](PacketBuffer& p) { p.Write(std::int32_t{-2}); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"UInt16 0x1234", [](PacketBuffer& p) { p.Write(std::uint16_t{0x1234}); }, {0x34, 0x12}},
        {"empty record list", [](PacketBuffer& p) { p.Write(std::vector<DataSunSystem>{}); }, {0x00, 0x00}},
        {"raw bytes padded", [](PacketBuffer& p) { p.Write(Bytes{7, 8}, 4); }, {7, 8, 0, 0}},
        {"raw bytes cut", [](PacketBuffer& p) { p.Write(Bytes{7, 8, 9}, 2); }, {7, 8}},
        {"UTF-8 text", [](PacketBuffer& p) { p.Write(std::string("日")); }, {0x04, 0x00, 0xE6, 0x97, 0xA5, 0x00}},
        {"record list", [](PacketBuffer& p) {
             // Leaves the other column unset to show that it still takes space: count 01 00, the
             // name as 04 00 E6 9C 88 00, then an empty string as 01 00 00.
             DataSunSystem s;
             s.Name = "月";
             p.Write(std::vector<DataSunSystem>{s});
         },
         {0x01, 0x00, 0x04, 0x00, 0xE6, 0x9C, 0x88, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.write), c.bytes);
    }
}

// Each read begins where the last one stopped, so the calls must follow the order of the bytes. A
// read that takes one byte too many or too few also breaks the checks after it.
TEST(PacketCodec, ReadsWhatTheLayoutsSay) {
    PacketBuffer p(Bytes{0x04, 0x00, 'a', 'b', 'c', 0x00,                       // abc
                         0x01, 0x00, 0x00,                                       // ""
                         0x03, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                         0x7F,                                                   // non-zero bool
                         0x03, 0x00, 'x', 'y', 0x55,                             // terminator not 0
                         0x00, 0x00,                                             // empty record list
                         0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(p.ReadString(), "abc");
    EXPECT_EQ(p.ReadString(), "");
    EXPECT_EQ(p.ReadListFloat(), (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(p.ReadBoolean());
    // Prefix 3 covers "xy" and the terminator. The 0x55 is skipped without a check of its value;
    // left unread, it would become the first byte of the next list's count.
    EXPECT_EQ(p.ReadString(), "xy");
    EXPECT_TRUE(p.ReadList<DataConfig>().empty());
    EXPECT_EQ(p.ReadInt32(), -2);
    // The reads above use up all 35 bytes, so one more has to fail instead of returning a default.
    EXPECT_THROW(p.ReadByte(), PacketError);
}

TEST(PacketCodec, ReadsAndWritesShareOnePosition) {
    const Bytes original{1, 2, 3, 4, 5, 6};
    auto packet = DynamicPacket::Create(original);
    // Overwrites the first four bytes in place and leaves the position at 4. The packet stays six
    // bytes long because the write does not append.
    packet->Write(std::int32_t{0x0A0B0C0D});
    auto& p = static_cast<PacketBuffer&>(*packet);
    EXPECT_EQ(p.Bytes(), (Bytes{0x0D, 0x0C, 0x0B, 0x0A, 5, 6}));
    EXPECT_EQ(p.ReadByte(), 5);  // the read goes on where the write stopped
    EXPECT_EQ(original[0], 1);   // the packet holds its own copy
}

TEST(PacketCodec, EveryTruncatedReadFails) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(PacketBuffer&)> read;
    };
    // Prefix 0 is refused because even an empty string counts its terminator and so has prefix 1.
    // A float list of count 2 needs 8 bytes after the prefix, but its case has 4.
    const Case cases[] = {
        {"bool of nothing", {}, [](PacketBuffer& p) { p.ReadBoolean(); }},
        {"Int32 of 3 bytes", {1, 2, 3}, [](PacketBuffer& p) { p.ReadInt32(); }},
        {"float of 2 bytes", {1, 2}, [](PacketBuffer& p) { p.ReadFloat(); }},
        {"string prefix of 1 byte", {4}, [](PacketBuffer& p) { p.ReadString(); }},
        {"string length past the end", {0x10, 0x00, 'a', 'b'}, [](PacketBuffer& p) { p.ReadString(); }},
        {"string missing its terminator", {0x03, 0x00, 'a', 'b'}, [](PacketBuffer& p) { p.ReadString(); }},
        {"string prefix 0", {0x00, 0x00, 'a', 0x00}, [](PacketBuffer& p) { p.ReadString(); }},
        {"float list past the end", {0x02, 0x00, 0, 0, 0x80, 0x3F}, [](PacketBuffer& p) { p.ReadListFloat(); }},
        {"float list count 65535", {0xFF, 0xFF, 1, 2, 3, 4}, [](PacketBuffer& p) { p.ReadListFloat(); }},
        {"record list count past the rows", {0xFF, 0xFF, 0x01, 0x00, 0x00},
         [](PacketBuffer& p) { p.ReadList<DataSunSystem>(); }},
        {"bytes past the end", {1, 2}, [](PacketBuffer& p) { p.ReadBytes(3); }},
        {"negative byte count", {1, 2}, [](PacketBuffer& p) { p.ReadBytes(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketBuffer p(c.bytes);
        EXPECT_THROW(c.read(p), PacketError);
    }
}

TEST(PacketCodec, WritesRefuseWhatTheFormatCannotHold) {
    PacketBuffer p;
    EXPECT_NO_THROW(p.Write(std::string(kMaxStringBytes, 'x')));
    // The 3 extra bytes are the two-byte prefix and the terminator: 65534 + 3 = 65537.
    EXPECT_EQ(p.Bytes().size(), kMaxStringBytes + 3);
    EXPECT_EQ(p.Bytes()[0], 0xFF);  // prefix 65535 = 65534 bytes + 1
    EXPECT_EQ(p.Bytes()[1], 0xFF);

    PacketBuffer q;
    // One byte more would need prefix 65536, which does not fit in 16 bits and would wrap to 0, a
    // prefix that ReadString rejects.
    EXPECT_THROW(q.Write(std::string(kMaxStringBytes + 1, 'x')), PacketError);
    EXPECT_THROW(q.Write(std::vector<float>(kMaxListCount + 1)), PacketError);
    EXPECT_THROW(q.Write(std::vector<DataConstellationLine>(kMaxListCount + 1)), PacketError);
    // All three refused writes share q, so a prefix or partial row left by any of them would show
    // here. The size check therefore has to come before the first byte goes out.
    EXPECT_TRUE(q.Bytes().empty());  // a refused value writes nothing

    PacketBuffer r;
    r.Write(std::vector<float>(kMaxListCount));
    // The write left the shared position at the end; without this rewind the read would find no
    // bytes.
    r.SetPosition(0);
    EXPECT_EQ(r.ReadListFloat().size(), kMaxListCount);
}

TEST(PacketCodec, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const std::string rep = "\xEF\xBF\xBD";
    // One replacement stands for the longest valid start of a sequence, or for a single byte that
    // cannot start or continue one. E6 97 is a good start cut short, so it gives one. C0 can start
    // nothing and AF is then alone, so they give two. A0 may not follow ED, so the surrogate gives
    // three.
    const Case cases[] = {
        {"valid mixed text", "M42 星云", "M42 星云"},
        {"lone continuation byte", "a\x80" "b", "a" + rep + "b"},
        {"truncated three-byte sequence at the end", "\xE6\x97", rep},
        {"truncated sequence before ASCII", "\xE6\x97z", rep + "z"},
        {"overlong slash", "\xC0\xAF", rep + rep},
        {"encoded surrogate", "\xED\xA0\x80", rep + rep + rep},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", rep + rep + rep + rep},
        {"four-byte emoji", "\xF0\x9F\x8C\x99", "\xF0\x9F\x8C\x99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SanitizeUtf8(c.in), c.out);
        PacketBuffer p;
        // The round trip through a packet must give the same repaired text as the direct call,
        // with a prefix that fits the text as stored.
        p.Write(c.in);
        p.SetPosition(0);
        EXPECT_EQ(p.ReadString(), c.out);
    }
}
