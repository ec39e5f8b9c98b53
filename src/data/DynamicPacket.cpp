/*
 * Reads and writes the binary packet format in a byte buffer the object owns, and repairs text
 * that is not valid UTF-8. Reads go through Take and writes through Put, and both move the one
 * position m_pos, so fields must be read in the order they were written. Failed bounds and length
 * checks throw PacketError. Strings pass through SanitizeUtf8 on the way in but are written as
 * they are.
 */
#include "data/DynamicPacket.h"

#include <bit>
#include <cstring>

namespace skymap::Game {

// Integers and floats are copied as raw memory below, which matches the packet's low-byte-first
// order only on such a host.
static_assert(std::endian::native == std::endian::little, "the codec assumes a little-endian host");

PacketBuffer::PacketBuffer(std::span<const std::uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}

const std::uint8_t* PacketBuffer::Take(std::size_t n) {
    // The subtraction cannot wrap, because Take and Put both leave m_pos at or before the end of
    // the buffer.
    if (n > m_bytes.size() - m_pos) throw PacketError("unexpected end of data");
    const std::uint8_t* p = m_bytes.data() + m_pos;
    m_pos += n;
    return p;
}

void PacketBuffer::Put(const void* data, std::size_t n) {
    // Writes over existing bytes first and grows the buffer only for the part past its end.
    // Growing may move the storage, so a pointer from Take must not be kept across a write.
    if (m_pos + n > m_bytes.size()) m_bytes.resize(m_pos + n);
    if (n) std::memcpy(m_bytes.data() + m_pos, data, n);
    m_pos += n;
}

// --- reads -------------------------------------------------------------------------------------

std::uint8_t PacketBuffer::ReadByte() { return *Take(1); }

bool PacketBuffer::ReadBoolean() { return *Take(1) != 0; }

std::uint16_t PacketBuffer::ReadUInt16() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int32_t PacketBuffer::ReadInt32() {
    std::int32_t v;
    std::memcpy(&v, Take(4), 4);
    return v;
}

float PacketBuffer::ReadFloat() {
    float v;
    std::memcpy(&v, Take(4), 4);
    return v;
}

std::string PacketBuffer::ReadString() {
    const std::uint16_t n = ReadUInt16();
    // The prefix counts the terminator, so even a string without text has prefix 1. Zero would
    // also make n - 1 below wrap to a huge length.
    if (n == 0) throw PacketError("invalid string length prefix 0");
    const std::uint8_t* p = Take(n);  // n - 1 text bytes and the terminator, which is not checked
    return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(p), n - 1u));
}

std::vector<float> PacketBuffer::ReadListFloat() {
    const std::uint16_t count = ReadUInt16();
    // The bounds check comes before the vector is allocated. A count of 2 needs 8 bytes after the
    // prefix.
    const std::uint8_t* p = Take(std::size_t{count} * 4);
    std::vector<float> values(count);
    if (count) std::memcpy(values.data(), p, std::size_t{count} * 4);
    return values;
}

std::vector<std::uint8_t> PacketBuffer::ReadBytes(std::int64_t count) {
    if (count < 0) throw PacketError("negative byte count " + std::to_string(count));
    // Compared in 64 bits before the cast to size_t, so a large count is not cut down first where
    // size_t is narrower.
    if (static_cast<std::uint64_t>(count) > m_bytes.size() - m_pos) throw PacketError("unexpected end of data");
    const std::uint8_t* p = Take(static_cast<std::size_t>(count));
    return std::vector<std::uint8_t>(p, p + count);
}

// --- writes ------------------------------------------------------------------------------------

void PacketBuffer::Write(std::uint8_t value) { Put(&value, 1); }

// The cast selects the byte overload; passing a bool on would call this function again.
void PacketBuffer::Write(bool value) { Write(static_cast<std::uint8_t>(value ? 1 : 0)); }

void PacketBuffer::Write(std::uint16_t value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    Put(b, 2);
}

void PacketBuffer::Write(std::int32_t value) { Put(&value, 4); }

void PacketBuffer::Write(float value) { Put(&value, 4); }

void PacketBuffer::Write(const std::string& value) {
    if (value.size() > kMaxStringBytes)
        throw PacketError("string of " + std::to_string(value.size()) + " bytes exceeds the format's " +
                          std::to_string(kMaxStringBytes));
    // "ab" is written as 03 00 61 62 00: two characters plus the terminator give the prefix 3.
    Write(static_cast<std::uint16_t>(value.size() + 1));
    Put(value.data(), value.size());
    Write(std::uint8_t{0});
}

void PacketBuffer::WriteListCount(std::size_t count) {
    // Tested before the narrowing below, which by itself would turn a count of 65536 into 0.
    if (count > kMaxListCount)
        throw PacketError("list of " + std::to_string(count) + " entries exceeds the format's " +
                          std::to_string(kMaxListCount));
    Write(static_cast<std::uint16_t>(count));
}

void PacketBuffer::Write(const std::vector<float>& values) {
    WriteListCount(values.size());
    for (float v : values) Write(v);
}

void PacketBuffer::Write(std::span<const std::uint8_t> bytes, std::size_t n) {
    // Exactly n bytes are written: longer input is cut and shorter input is padded with zeros, so
    // 3 bytes with n = 5 get two zeros.
    const std::size_t copied = bytes.size() < n ? bytes.size() : n;
    Put(bytes.data(), copied);
    for (std::size_t i = copied; i < n; ++i) Write(std::uint8_t{0});
}

// The packet gets its own copy of the bytes, and the caller owns the packet.
std::unique_ptr<IDynamicPacket> DynamicPacket::Create(std::span<const std::uint8_t> bytes) {
    return std::make_unique<PacketBuffer>(bytes);
}

// --- UTF-8 -------------------------------------------------------------------------------------

std::string SanitizeUtf8(std::string_view s) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    // Only a first guess: one bad byte becomes three bytes of U+FFFD, so the result can be longer
    // than the input.
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) { out.push_back(static_cast<char>(b0)); ++i; continue; }
        // Length and the allowed range of the second byte (excludes overlongs and surrogates).
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
        else if (b0 == 0xE0) { len = 3; lo = 0xA0; }
        else if (b0 >= 0xE1 && b0 <= 0xEC) len = 3;
        else if (b0 == 0xED) { len = 3; hi = 0x9F; }
        else if (b0 >= 0xEE && b0 <= 0xEF) len = 3;
        else if (b0 == 0xF0) { len = 4; lo = 0x90; }
        else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
        else if (b0 == 0xF4) { len = 4; hi = 0x8F; }
        // Reached for a stray continuation byte (80 to BF) and for C0, C1 and F5 to FF, which
        // cannot start a character.
        if (len == 0) { out += kReplacement; ++i; continue; }
        // Replace the longest valid prefix of a broken sequence by one U+FFFD, then resume.
        std::size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            // Only the second byte has a special range. ED A0 80, an encoded surrogate, stops at
            // A0 because hi is 9F, and each of its three bytes ends up as its own U+FFFD.
            const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
        }
        if (k == len) out.append(s.substr(i, len));
        else out += kReplacement;
        // k counts the lead byte and the bytes accepted after it, so the byte that broke the
        // sequence is looked at again: E2 82 41 gives one U+FFFD and then "A". As k is at least 1,
        // the loop always advances.
        i += k;
    }
    return out;
}

}  // namespace skymap::Game
