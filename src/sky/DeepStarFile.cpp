#include "sky/DeepStarFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace skymap::deep {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kRowDeg = 180.0 / kRows;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t ReadU64(const std::uint8_t* p) { return ReadU32(p) | std::uint64_t(ReadU32(p + 4)) << 32; }
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

struct RowTable {
    std::array<int, kRows + 1> first{};
    RowTable() {
        for (int r = 0; r < kRows; ++r) {
            // The cell width follows the row's widest parallel (the one nearest the equator).
            const double edge = std::min(std::abs(-90.0 + r * kRowDeg), std::abs(-90.0 + (r + 1) * kRowDeg));
            const double nearEquator = (-90.0 + r * kRowDeg) * (-90.0 + (r + 1) * kRowDeg) < 0 ? 0.0 : edge;
            const int cells = std::max(1, int(std::lround(360.0 / kRowDeg * std::cos(nearEquator * kDeg))));
            first[std::size_t(r) + 1] = first[std::size_t(r)] + cells;
        }
    }
};
const RowTable& Rows() {
    static const RowTable table;
    return table;
}

int RowOf(double decDeg) { return std::clamp(int(std::floor((decDeg + 90.0) / kRowDeg)), 0, kRows - 1); }

double WrapHours(double h) {
    h = std::fmod(h, 24.0);
    return h < 0 ? h + 24.0 : h;
}

}  // namespace

int Tiling::CellsInRow(int row) { return Rows().first[std::size_t(row) + 1] - Rows().first[std::size_t(row)]; }
int Tiling::FirstZone(int row) { return Rows().first[std::size_t(row)]; }
int Tiling::ZoneCount() { return Rows().first[kRows]; }

int Tiling::ZoneOf(double raHours, double decDeg) {
    const int row = RowOf(decDeg), cells = CellsInRow(row);
    const int cell = std::clamp(int(std::floor(WrapHours(raHours) / 24.0 * cells)), 0, cells - 1);
    return FirstZone(row) + cell;
}

int Tiling::BandOf(float mag) {
    for (int b = 0; b < kBands; ++b)
        if (mag < kBandFaintLimits[std::size_t(b)]) return b;
    return kBands - 1;
}

void Tiling::ZonesNear(double raHours, double decDeg, double radiusDeg, std::vector<int>& out) {
    radiusDeg = std::max(radiusDeg, 0.0);
    const int lo = RowOf(decDeg - radiusDeg), hi = RowOf(decDeg + radiusDeg);
    // Half the span of right ascension the circle covers; the whole row when it holds a pole.
    double halfHours = 12.0;
    if (std::abs(decDeg) + radiusDeg < 89.999 && radiusDeg < 90) {
        const double s = std::sin(radiusDeg * kDeg) / std::cos(decDeg * kDeg);
        if (s < 1) halfHours = std::asin(s) / kDeg / 15.0;
    }
    const double ra = WrapHours(raHours);
    for (int row = lo; row <= hi; ++row) {
        const int cells = CellsInRow(row), first = FirstZone(row);
        if (halfHours >= 12.0 || cells == 1) {
            for (int c = 0; c < cells; ++c) out.push_back(first + c);
            continue;
        }
        const double width = 24.0 / cells;
        const int a = int(std::floor((ra - halfHours) / width)), b = int(std::floor((ra + halfHours) / width));
        if (b - a + 1 >= cells) {
            for (int c = 0; c < cells; ++c) out.push_back(first + c);
            continue;
        }
        for (int c = a; c <= b; ++c) out.push_back(first + ((c % cells) + cells) % cells);
    }
}

void EncodeStar(const Star& s, std::uint8_t out[kRecordBytes]) {
    const double turn = WrapHours(s.ra) / 24.0;
    const auto ra = std::uint32_t(std::llround(turn * 4294967296.0) & 0xFFFFFFFFll);
    const auto dec = std::int32_t(std::llround(std::clamp(s.dec, -90.0, 90.0) / 90.0 * 2147483647.0));
    auto pm = [](float v) { return std::int16_t(std::clamp(std::lround(v), -32767l, 32767l)); };
    PutU32(out, ra);
    PutU32(out + 4, std::uint32_t(dec));
    PutU16(out + 8, std::uint16_t(pm(s.pmRa)));
    PutU16(out + 10, std::uint16_t(pm(s.pmDec)));
    out[12] = std::uint8_t(std::clamp(std::lround((s.mag + 2.0f) * 20.0f), 0l, 255l));
    out[13] = std::uint8_t(std::clamp(std::lround((s.bv + 0.5f) * 127.0f / 4.0f), 0l, 127l));
    out[14] = out[15] = 0;
}

Star DecodeStar(const std::uint8_t in[kRecordBytes]) {
    Star s;
    s.ra = double(ReadU32(in)) / 4294967296.0 * 24.0;
    s.dec = double(std::int32_t(ReadU32(in + 4))) / 2147483647.0 * 90.0;
    s.pmRa = float(std::int16_t(std::uint16_t(in[8] | in[9] << 8)));
    s.pmDec = float(std::int16_t(std::uint16_t(in[10] | in[11] << 8)));
    s.mag = float(in[12]) / 20.0f - 2.0f;
    s.bv = float(in[13]) * 4.0f / 127.0f - 0.5f;
    return s;
}

void MoveStar(const Star& s, double years, double& raHours, double& decDeg) {
    // Along the great circle the motion starts on: exact for the straight path on the sphere, and
    // right through the poles, where a step in right ascension would not be.
    const double a = s.ra * 15 * kDeg, d = s.dec * kDeg;
    const double east = s.pmRa * years, north = s.pmDec * years;  // mas
    const double angle = std::hypot(east, north) / 3.6e6 * kDeg;
    if (angle == 0) {
        raHours = s.ra;
        decDeg = s.dec;
        return;
    }
    const double p[3] = {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
    const double e[3] = {-std::sin(a), std::cos(a), 0};
    const double n[3] = {-std::sin(d) * std::cos(a), -std::sin(d) * std::sin(a), std::cos(d)};
    const double len = std::hypot(east, north), ue = east / len, un = north / len;
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = p[i] * std::cos(angle) + (e[i] * ue + n[i] * un) * std::sin(angle);
    raHours = WrapHours(std::atan2(q[1], q[0]) / kDeg / 15.0);
    decDeg = std::asin(std::clamp(q[2], -1.0, 1.0)) / kDeg;
}

File::~File() { Close(); }

void File::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    index_.clear();
}

bool File::Open(const std::string& path, std::string* why) {
    Close();
    auto fail = [&](const std::string& reason) {
        if (why) *why = path + ": " + reason;
        Close();
        return false;
    };
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return fail("cannot be opened");
    std::uint8_t head[24];
    if (std::fread(head, 1, 20, file_) != 20 || std::memcmp(head, kMagic, 8) != 0)
        return fail("not a deep star file");
    if (ReadU32(head + 8) != kVersion) return fail("version " + std::to_string(ReadU32(head + 8)) + " is not 1");
    if (ReadU32(head + 12) != std::uint32_t(kRows) || ReadU32(head + 16) != std::uint32_t(kBands))
        return fail("its tiling is not this module's");
    std::uint8_t rest[4 * kBands + 8];
    if (std::fread(rest, 1, sizeof rest, file_) != sizeof rest) return fail("its header is cut short");
    for (int b = 0; b < kBands; ++b) std::memcpy(&limits_[std::size_t(b)], rest + 4 * b, 4);
    const std::uint32_t zones = ReadU32(rest + 4 * kBands + 4);
    if (zones != std::uint32_t(Tiling::ZoneCount())) return fail("its tiling is not this module's");
    const std::size_t entries = std::size_t(zones) * kBands + 1;
    std::vector<std::uint8_t> raw(entries * 8);
    if (std::fread(raw.data(), 1, raw.size(), file_) != raw.size()) return fail("its tile index is cut short");
    index_.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        index_[i] = ReadU64(raw.data() + 8 * i);
        if (i && index_[i] < index_[i - 1]) return fail("its tile index is out of order");
    }
    dataStart_ = 20 + sizeof rest + raw.size();
    if (std::fseek(file_, 0, SEEK_END) != 0) return fail("cannot be read");
    const long size = std::ftell(file_);
    bytes_ = size < 0 ? 0 : std::uint64_t(size);
    if (bytes_ != dataStart_ + index_.back() * kRecordBytes) return fail("its size does not match its index");
    return true;
}

std::uint64_t File::TileStars(int zone, int band) const {
    const std::size_t t = std::size_t(zone) * kBands + std::size_t(band);
    if (zone < 0 || band < 0 || band >= kBands || t + 1 >= index_.size()) return 0;
    return index_[t + 1] - index_[t];
}

bool File::ReadTile(int zone, int band, std::vector<Star>& out, std::string* why) {
    const std::uint64_t n = TileStars(zone, band);
    if (!file_ || n == 0) return file_ != nullptr;
    const std::size_t t = std::size_t(zone) * kBands + std::size_t(band);
    std::vector<std::uint8_t> raw(std::size_t(n) * kRecordBytes);
    if (std::fseek(file_, long(dataStart_ + index_[t] * kRecordBytes), SEEK_SET) != 0 ||
        std::fread(raw.data(), 1, raw.size(), file_) != raw.size()) {
        if (why) *why = "tile " + std::to_string(zone) + "/" + std::to_string(band) + " cannot be read";
        return false;
    }
    out.reserve(out.size() + std::size_t(n));
    for (std::size_t i = 0; i < n; ++i) out.push_back(DecodeStar(raw.data() + i * kRecordBytes));
    return true;
}

}  // namespace skymap::deep
