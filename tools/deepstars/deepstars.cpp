// Builds the module's deep star file from Stellarium's star catalogues (Debian's stellarium-data,
// stars/default/stars_N_*.cat): every star of every catalogue, once, with its J2000 place, proper
// motion, magnitude and B−V, cut into the tiles of sky/DeepStarFile.h.
//
// A source catalogue is a header (magic 0x835F040A, record kind, version, level of the sphere's
// subdivision, magnitude range and steps), one star count per zone, then the records zone by zone.
// Zones are the triangles of an icosahedron split `level` times into four; a record gives its
// star as integer offsets from its zone's centre along two axes of the plane touching the sphere
// there, and its proper motion in the same plane in units of 0.1 mas a year.
//
// usage: skymap_deepstars OUTPUT SOURCE_FOLDER   (prints one summary line)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "sky/DeepStarFile.h"

namespace {

using skymap::deep::Star;
namespace fs = std::filesystem;

struct Vec {
    double x = 0, y = 0, z = 0;
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    Vec unit() const { return *this * (1.0 / std::sqrt(dot(*this))); }
};

struct Zone {
    Vec centre, axis0, axis1;
    std::array<Vec, 3> corners;
};

// The icosahedron the source's zones start from, and its twenty faces in the source's order.
std::vector<std::array<Vec, 3>> Faces(int level) {
    const double g = 0.5 * (1 + std::sqrt(5.0)), b = 1 / std::sqrt(1 + g * g), a = b * g;
    const Vec v[12] = {{a, -b, 0}, {a, b, 0},  {-a, b, 0}, {-a, -b, 0}, {0, a, -b}, {0, a, b},
                       {0, -a, b}, {0, -a, -b}, {-b, 0, a}, {b, 0, a},   {b, 0, -a}, {-b, 0, -a}};
    const int faces[20][3] = {{1, 0, 10}, {0, 1, 9},  {0, 9, 6},  {9, 8, 6},  {0, 7, 10}, {6, 7, 0},  {7, 6, 3},
                              {6, 8, 3},  {11, 10, 7}, {7, 3, 11}, {3, 2, 11}, {2, 3, 8},  {10, 11, 4}, {2, 4, 11},
                              {5, 4, 2},  {2, 8, 5},  {4, 1, 10}, {4, 5, 1},  {5, 9, 1},  {8, 9, 5}};
    std::vector<std::array<Vec, 3>> out;
    // Each split gives the corner triangles in corner order, then the middle one.
    auto split = [&](auto&& self, int l, const Vec& c0, const Vec& c1, const Vec& c2) -> void {
        if (l == level) {
            out.push_back({c0, c1, c2});
            return;
        }
        const Vec e0 = (c1 + c2).unit(), e1 = (c2 + c0).unit(), e2 = (c0 + c1).unit();
        self(self, l + 1, c0, e2, e1);
        self(self, l + 1, e2, c1, e0);
        self(self, l + 1, e1, e0, c2);
        self(self, l + 1, e0, e1, e2);
    };
    for (const auto& f : faces) split(split, 0, v[f[0]], v[f[1]], v[f[2]]);
    return out;
}

// The zones of a level and the length of one offset unit (`maxOffset` units reach the farthest
// corner along either axis).
std::vector<Zone> Zones(int level, double maxOffset, double& unit) {
    std::vector<Zone> zones;
    double reach = 0;
    for (const auto& f : Faces(level)) {
        Zone z;
        z.corners = f;
        z.centre = (f[0] + f[1] + f[2]).unit();
        z.axis0 = Vec{0, 0, 1}.cross(z.centre).unit();
        z.axis1 = z.centre.cross(z.axis0);
        for (const Vec& c : f) {
            const double m0 = (c - z.centre).dot(z.axis0), m1 = (c - z.centre).dot(z.axis1);
            const double f1 = 1 / std::sqrt(1 - m0 * m0 - m1 * m1);  // onto the touching plane
            reach = std::max({reach, std::abs(m0) * f1, std::abs(m1) * f1});
        }
        zones.push_back(z);
    }
    unit = reach / maxOffset;
    return zones;
}

constexpr double kDeg = std::numbers::pi / 180.0;

void RaDec(const Vec& v, double& ra, double& dec) {
    const Vec u = v.unit();
    ra = std::atan2(u.y, u.x) / kDeg / 15.0;
    if (ra < 0) ra += 24.0;
    dec = std::asin(std::clamp(u.z, -1.0, 1.0)) / kDeg;
}

std::int64_t SignExtend(std::uint64_t v, int bits) {
    const std::uint64_t m = std::uint64_t(1) << (bits - 1);
    v &= (std::uint64_t(1) << bits) - 1;
    return std::int64_t(v ^ m) - std::int64_t(m);
}

std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}

struct Source {
    std::string name;
    std::uint64_t stars = 0;
};

// Reads one source catalogue into `out`; false with a message when it is not one this reads.
bool ReadCatalogue(const fs::path& path, std::vector<Star>& out, Source& info, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 32 || U32(d, 0) != 0x835F040Au) return why = "not a star catalogue", false;
    const int kind = int(U32(d, 4)), level = int(U32(d, 16));
    const double magMin = std::int32_t(U32(d, 20)) / 1000.0, magRange = std::int32_t(U32(d, 24)) / 1000.0;
    const double magSteps = std::int32_t(U32(d, 28));
    if (kind < 0 || kind > 1 || level < 0 || level > 7 || magSteps <= 0) return why = "a record kind not read here", false;
    const std::size_t zoneCount = std::size_t(20) << (2 * level);
    if (d.size() < 32 + 4 * zoneCount) return why = "cut short", false;
    const std::size_t recordBytes = kind == 0 ? 28 : 10;
    double unit = 0;
    const std::vector<Zone> zones = Zones(level, kind == 0 ? 2147483647.0 : 524287.0, unit);
    const double pmUnit = 0.1 / 3.6e6 * kDeg;  // 0.1 mas in radians, on the touching plane
    std::size_t at = 32 + 4 * zoneCount;
    for (std::size_t z = 0; z < zoneCount; ++z) {
        const std::uint32_t n = U32(d, 32 + 4 * z);
        if (d.size() < at + std::size_t(n) * recordBytes) return why = "cut short", false;
        const Zone& zone = zones[z];
        for (std::uint32_t i = 0; i < n; ++i, at += recordBytes) {
            std::int64_t x0, x1, dx0, dx1;
            unsigned bv, mag;
            if (kind == 0) {
                x0 = std::int32_t(U32(d, at + 4));
                x1 = std::int32_t(U32(d, at + 8));
                bv = d[at + 12];
                mag = d[at + 13];
                dx0 = std::int32_t(U32(d, at + 16));
                dx1 = std::int32_t(U32(d, at + 20));
            } else {
                // 80 bits from the lowest: x0 20, x1 20, dx0 14, dx1 14, B−V 7, magnitude 5.
                std::uint64_t lo = 0;
                for (int k = 7; k >= 0; --k) lo = lo << 8 | d[at + std::size_t(k)];
                const std::uint64_t hi = d[at + 8] | std::uint64_t(d[at + 9]) << 8;
                x0 = SignExtend(lo, 20);
                x1 = SignExtend(lo >> 20, 20);
                dx0 = SignExtend(lo >> 40, 14);
                dx1 = SignExtend((lo >> 54) | hi << 10, 14);
                bv = unsigned((hi >> 4) & 0x7F);
                mag = unsigned((hi >> 11) & 0x1F);
            }
            const Vec plane = zone.centre + (zone.axis0 * double(x0) + zone.axis1 * double(x1)) * unit;
            const Vec motion = (zone.axis0 * double(dx0) + zone.axis1 * double(dx1)) * pmUnit;
            Star s;
            RaDec(plane, s.ra, s.dec);
            // The motion over a century on the plane, as a rate on the sphere.
            double ra1, dec1;
            RaDec(plane + motion * 100.0, ra1, dec1);
            double dra = ra1 - s.ra;
            if (dra > 12) dra -= 24;
            if (dra < -12) dra += 24;
            s.pmRa = float(dra * 15 * 3.6e6 * std::cos(s.dec * kDeg) / 100.0);
            s.pmDec = float((dec1 - s.dec) * 3.6e6 / 100.0);
            s.mag = float(magMin + mag * magRange / magSteps);
            s.bv = float(bv) * 4.0f / 127.0f - 0.5f;
            out.push_back(s);
        }
        info.stars += n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: skymap_deepstars OUTPUT SOURCE_FOLDER\n");
        return 64;
    }
    namespace deep = skymap::deep;
    std::vector<fs::path> inputs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(argv[2], ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 8 && n.rfind("stars_", 0) == 0 && n[6] >= '0' && n[6] <= '9' && n[7] == '_' &&
            e.path().extension() == ".cat")
            inputs.push_back(e.path());
    }
    std::sort(inputs.begin(), inputs.end());
    if (ec || inputs.empty()) {
        std::fprintf(stderr, "skymap_deepstars: no star catalogue (stars_N_*.cat) in %s\n", argv[2]);
        return 1;
    }
    std::vector<Star> stars;
    std::vector<Source> sources;
    for (const auto& p : inputs) {
        Source s{p.filename().string()};
        std::string why;
        if (!ReadCatalogue(p, stars, s, why)) {
            std::fprintf(stderr, "skymap_deepstars: %s: %s\n", p.string().c_str(), why.c_str());
            return 1;
        }
        sources.push_back(s);
    }

    const int zones = deep::Tiling::ZoneCount();
    std::vector<std::vector<std::uint32_t>> tiles(std::size_t(zones) * deep::kBands);
    for (std::uint32_t i = 0; i < stars.size(); ++i) {
        const Star& s = stars[i];
        tiles[std::size_t(deep::Tiling::ZoneOf(s.ra, s.dec)) * deep::kBands + std::size_t(deep::Tiling::BandOf(s.mag))]
            .push_back(i);
    }
    std::vector<std::uint8_t> head;
    auto u32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) head.push_back(std::uint8_t(v >> (8 * k)));
    };
    auto f32 = [&](float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    head.reserve(64 + std::size_t(zones) * deep::kBands * 8);
    for (char c : deep::kMagic) head.push_back(std::uint8_t(c));
    u32(deep::kVersion);
    u32(deep::kRows);
    u32(deep::kBands);
    for (float f : deep::kBandFaintLimits) f32(f);
    f32(deep::kEpoch);
    u32(std::uint32_t(zones));
    std::uint64_t first = 0;
    for (const auto& t : tiles) {
        u32(std::uint32_t(first));
        u32(std::uint32_t(first >> 32));
        first += t.size();
    }
    u32(std::uint32_t(first));
    u32(std::uint32_t(first >> 32));

    const std::string tmp = std::string(argv[1]) + ".part";
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "skymap_deepstars: cannot write %s\n", tmp.c_str());
        return 1;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    std::vector<std::uint8_t> buf;
    for (auto& t : tiles) {
        std::stable_sort(t.begin(), t.end(), [&](auto a, auto b) { return stars[a].mag < stars[b].mag; });
        buf.resize(t.size() * deep::kRecordBytes);
        for (std::size_t k = 0; k < t.size(); ++k) deep::EncodeStar(stars[t[k]], buf.data() + k * deep::kRecordBytes);
        ok = ok && std::fwrite(buf.data(), 1, buf.size(), out) == buf.size();
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok || (fs::rename(tmp, argv[1], ec), ec)) {
        std::fprintf(stderr, "skymap_deepstars: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("{\"stars\":%zu,\"zones\":%d,\"bands\":%d,\"sources\":{", stars.size(), zones, deep::kBands);
    for (std::size_t i = 0; i < sources.size(); ++i)
        std::printf("%s\"%s\":%llu", i ? "," : "", sources[i].name.c_str(), (unsigned long long)sources[i].stars);
    std::printf("}}\n");
    return 0;
}
