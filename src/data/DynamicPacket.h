// The packet codec every catalogue table is written in: a byte buffer with one shared read/write
// position, little-endian numbers, UInt16-prefixed strings and lists. Reads that run past the end
// throw PacketError; writes refuse what the 16-bit counts cannot hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace skymap::Game {

// Any failure of the codec: end of data, a zero string prefix, a value too long for the format.
class PacketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kMaxListCount = 0xFFFF;     // UInt16 count
constexpr std::size_t kMaxStringBytes = 0xFFFE;   // UInt16 prefix holds length + 1

class IDynamicPacket;

// A record that writes its columns in a fixed order and reads them back in the same order.
class IDynamicData {
public:
    virtual ~IDynamicData() = default;
    virtual void Serialize(IDynamicPacket& packet) const = 0;
    virtual void Deserialize(IDynamicPacket& packet) = 0;
};

class IDynamicPacket {
public:
    virtual ~IDynamicPacket() = default;

    virtual bool ReadBoolean() = 0;
    virtual std::int32_t ReadInt32() = 0;
    virtual float ReadFloat() = 0;
    virtual std::string ReadString() = 0;
    virtual std::vector<float> ReadListFloat() = 0;
    virtual std::vector<std::uint8_t> ReadBytes(std::int64_t count) = 0;

    virtual void Write(bool value) = 0;
    virtual void Write(std::int32_t value) = 0;
    virtual void Write(float value) = 0;
    virtual void Write(const std::string& value) = 0;
    void Write(const char* value) { Write(std::string(value)); }
    virtual void Write(const std::vector<float>& values) = 0;

    // UInt16 count, then each record as its own Deserialize reads it; a new list in file order.
    template <class T>
    std::vector<T> ReadList() {
        const std::size_t count = ReadListCount();
        std::vector<T> list;
        // Every record takes at least one byte, so the remaining bytes bound what is worth reserving.
        list.reserve(count < RemainingBytes() ? count : RemainingBytes());
        for (std::size_t i = 0; i < count; ++i) {
            list.emplace_back();
            list.back().Deserialize(*this);
        }
        return list;
    }

    template <class T>
    void Write(const std::vector<T>& records) {
        WriteListCount(records.size());
        for (const T& r : records) r.Serialize(*this);
    }

protected:
    virtual std::size_t ReadListCount() = 0;
    virtual void WriteListCount(std::size_t count) = 0;
    virtual std::size_t RemainingBytes() const = 0;
};

// The one implementation: an owned, growable byte stream read and written at a single position.
class PacketBuffer final : public IDynamicPacket {
public:
    PacketBuffer() = default;
    explicit PacketBuffer(std::span<const std::uint8_t> bytes);

    bool ReadBoolean() override;
    std::int32_t ReadInt32() override;
    float ReadFloat() override;
    std::string ReadString() override;
    std::vector<float> ReadListFloat() override;
    std::vector<std::uint8_t> ReadBytes(std::int64_t count) override;
    std::uint8_t ReadByte();
    std::uint16_t ReadUInt16();

    using IDynamicPacket::Write;
    void Write(bool value) override;
    void Write(std::int32_t value) override;
    void Write(float value) override;
    void Write(const std::string& value) override;
    void Write(const std::vector<float>& values) override;
    void Write(std::uint8_t value);
    void Write(std::uint16_t value);
    // Exactly n bytes: the first min(size, n) of bytes, then zeros; no prefix.
    void Write(std::span<const std::uint8_t> bytes, std::size_t n);

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::size_t Position() const { return m_pos; }
    void SetPosition(std::size_t pos) { m_pos = pos < m_bytes.size() ? pos : m_bytes.size(); }

protected:
    std::size_t ReadListCount() override { return ReadUInt16(); }
    void WriteListCount(std::size_t count) override;
    std::size_t RemainingBytes() const override { return m_bytes.size() - m_pos; }

private:
    const std::uint8_t* Take(std::size_t n);
    void Put(const void* data, std::size_t n);

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

struct DynamicPacket {
    // A PacketBuffer over a copy of bytes, positioned at the start.
    static std::unique_ptr<IDynamicPacket> Create(std::span<const std::uint8_t> bytes);
};

// Decodes UTF-8, turning every malformed sequence into U+FFFD, so decoded text is always valid.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace skymap::Game
