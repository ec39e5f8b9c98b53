// The deep star file: about 600 000 stars to magnitude 10.5, cut into tiles (declination rows of
// 5°, each split into cells of about 5° of right ascension) × magnitude bands, so the eyepiece view
// reads only the tiles in view and bright enough for its field. Written at build time by
// tools/deepstars; read lazily by DeepStarField. Little-endian throughout:
//   "SKYDEEP1"  u32 version  u32 rows  u32 bands  f32 band faint limits[bands]  f32 epoch (Julian year)
//   u32 zones  u64 first record of tile[zones × bands + 1] (tile = zone × bands + band)
//   records of 16 bytes, brightest first within a tile (Record below).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace skymap::deep {

inline constexpr char kMagic[8] = {'S', 'K', 'Y', 'D', 'E', 'E', 'P', '1'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr int kRows = 36;  // 5° of declination each
inline constexpr int kBands = 5;
// A star of magnitude m is in the first band whose faint limit exceeds m.
inline constexpr std::array<float, kBands> kBandFaintLimits = {7.0f, 8.0f, 9.0f, 9.75f, 11.0f};
inline constexpr float kEpoch = 2000.0f;  // the source's positions are for J2000.0
inline constexpr std::size_t kRecordBytes = 16;

// One star as the file keeps it.
struct Star {
    double ra = 0;      // hours, at the epoch
    double dec = 0;     // degrees
    float pmRa = 0;     // mas a year, along the parallel (μα·cos δ)
    float pmDec = 0;    // mas a year
    float mag = 0;      // visual magnitude, steps of 0.05
    float bv = 0;       // B−V colour index
};

// The tiling: which cell a direction falls in and which cells a circle of the sky touches.
struct Tiling {
    static int CellsInRow(int row);   // about 5° of right ascension each, at least 1
    static int FirstZone(int row);    // zone number of the row's first cell
    static int ZoneCount();
    static int ZoneOf(double raHours, double decDeg);
    static int BandOf(float mag);
    // Every zone within `radiusDeg` of the direction (conservative: a zone whose cell might touch).
    static void ZonesNear(double raHours, double decDeg, double radiusDeg, std::vector<int>& out);
};

// Encodes a star as its 16 bytes and back (magnitudes and colours to the file's steps).
void EncodeStar(const Star& s, std::uint8_t out[kRecordBytes]);
Star DecodeStar(const std::uint8_t in[kRecordBytes]);
// The place at a moment `years` after the epoch, moved along its proper motion on the sphere.
void MoveStar(const Star& s, double years, double& raHours, double& decDeg);

// A deep star file opened for reading; tiles are read when asked.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads the header and the tile index; false with the reason when it is not a deep star file.
    bool Open(const std::string& path, std::string* why = nullptr);
    bool IsOpen() const { return file_ != nullptr; }
    void Close();

    std::uint64_t StarCount() const { return index_.empty() ? 0 : index_.back(); }
    std::uint64_t TileStars(int zone, int band) const;
    float BandFaintLimit(int band) const { return limits_[std::size_t(band)]; }
    // Appends the tile's stars to `out`; false when it cannot be read (the reason in `why`).
    bool ReadTile(int zone, int band, std::vector<Star>& out, std::string* why = nullptr);
    std::uint64_t Bytes() const { return bytes_; }

private:
    std::FILE* file_ = nullptr;
    std::array<float, kBands> limits_{};
    std::vector<std::uint64_t> index_;
    std::uint64_t dataStart_ = 0, bytes_ = 0;
};

}  // namespace skymap::deep
