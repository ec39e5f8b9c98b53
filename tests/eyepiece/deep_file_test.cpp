// The deep star file against its sources: every star once, in its own tile, at the places a
// published table gives, and moving as the catalogue says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/DataManager.h"
#include "data/DataTables.h"
#include "sky/DeepStarFile.h"
#include "sky/StarManager.h"

namespace skymap {
namespace {

namespace fs = std::filesystem;
using deep::Star;
using deep::Tiling;

constexpr double kPi = 3.14159265358979323846;

double SeparationArcsec(double ra1, double dec1, double ra2, double dec2) {
    const double d = kPi / 180, a1 = ra1 * 15 * d, a2 = ra2 * 15 * d, d1 = dec1 * d, d2 = dec2 * d;
    const double s = std::sin((d2 - d1) / 2), t = std::sin((a2 - a1) / 2);
    return 2 * std::asin(std::sqrt(s * s + std::cos(d1) * std::cos(d2) * t * t)) / d * 3600;
}

class DeepFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(SKYMAP_TEST_DEEP_STARS)) GTEST_SKIP() << "built without stellarium-data";
        std::string why;
        ASSERT_TRUE(file.Open(SKYMAP_TEST_DEEP_STARS, &why)) << why;
    }
    // The nearest star of the file to a place, among the tiles around it.
    Star Nearest(double ra, double dec, double& arcsec) {
        std::vector<int> zones;
        Tiling::ZonesNear(ra, dec, 0.2, zones);
        Star best;
        arcsec = 1e9;
        for (int z : zones)
            for (int b = 0; b < deep::kBands; ++b) {
                std::vector<Star> stars;
                EXPECT_TRUE(file.ReadTile(z, b, stars));
                for (const Star& s : stars)
                    if (double a = SeparationArcsec(ra, dec, s.ra, s.dec); a < arcsec) arcsec = a, best = s;
            }
        return best;
    }
    deep::File file;
};

// Every star of the sources once: the counts in the sources' own headers, each star in the tile
// and band of its place and magnitude, the brightest first.
TEST_F(DeepFile, HoldsEverySourceStarOnceInItsOwnTile) {
    std::uint64_t sourceStars = 0;
    for (const auto& e : fs::directory_iterator(SKYMAP_TEST_STELLARIUM_STARS)) {
        const std::string n = e.path().filename().string();
        if (n.size() < 9 || n.rfind("stars_", 0) != 0 || n[7] != '_' || !std::isdigit(static_cast<unsigned char>(n[6])))
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<char> head(32);
        in.read(head.data(), 32);
        const int level = int(std::uint8_t(head[16]));
        std::vector<std::uint32_t> counts(std::size_t(20) << (2 * level));
        in.read(reinterpret_cast<char*>(counts.data()), std::streamsize(counts.size() * 4));
        for (std::uint32_t c : counts) sourceStars += c;
    }
    EXPECT_GT(sourceStars, 600000u);
    EXPECT_EQ(file.StarCount(), sourceStars);

    std::uint64_t seen = 0, faint = 0;
    for (int z = 0; z < Tiling::ZoneCount(); ++z)
        for (int b = 0; b < deep::kBands; ++b) {
            std::vector<Star> stars;
            ASSERT_TRUE(file.ReadTile(z, b, stars));
            for (std::size_t i = 0; i < stars.size(); ++i) {
                ASSERT_EQ(Tiling::ZoneOf(stars[i].ra, stars[i].dec), z);
                ASSERT_EQ(Tiling::BandOf(stars[i].mag), b);
                if (i) {
                    ASSERT_LE(stars[i - 1].mag, stars[i].mag);
                }
                faint += stars[i].mag >= 10.0f;
            }
            seen += stars.size();
        }
    EXPECT_EQ(seen, sourceStars);
    EXPECT_GT(faint, 100000u);  // the field reaches 10.5
}

// Places against the published J2000 places of the Hipparcos stars (SIMBAD, ICRS, epoch J2000).
TEST_F(DeepFile, PlacesAgreeWithPublishedPositions) {
    struct Known {
        const char* name;
        double ra, dec, mag;
    } known[] = {
        {"Sirius", 6 + 45 / 60.0 + 8.917 / 3600, -(16 + 42 / 60.0 + 58.02 / 3600), -1.46},
        {"Vega", 18 + 36 / 60.0 + 56.336 / 3600, 38 + 47 / 60.0 + 1.28 / 3600, 0.03},
        {"Betelgeuse", 5 + 55 / 60.0 + 10.305 / 3600, 7 + 24 / 60.0 + 25.43 / 3600, 0.45},
        {"Polaris", 2 + 31 / 60.0 + 49.09 / 3600, 89 + 15 / 60.0 + 50.79 / 3600, 1.98},
    };
    for (const auto& k : known) {
        double arcsec;
        const Star s = Nearest(k.ra, k.dec, arcsec);
        EXPECT_LT(arcsec, 0.5) << k.name;
        EXPECT_NEAR(s.mag, k.mag, 0.1) << k.name;
    }
}

// The catalogue bundle's stars (another compilation) each have a deep star beside them.
TEST_F(DeepFile, CatalogueStarsHaveTheirDeepCounterparts) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(Game::ReadAllBytes(std::string(SKYMAP_TEST_ASSETS) + "/csv.byte", bytes));
    Game::DataManager::ResetTablesForTests();
    Game::DataManager::Instance().LoadCSV(bytes);
    int tried = 0, found = 0;
    for (const auto& row : Game::DataConstellationManager::Instance().DataList()) {
        float m;
        if (!StarManager::ParseMagnitude(row.ApparentMagnitude, m) || m > 5.5f) continue;
        ++tried;
        double arcsec;
        const Star s = Nearest(row.RA_2, row.DEC_2, arcsec);
        found += arcsec < 60 && std::abs(s.mag - m) < 0.5f;
    }
    Game::DataManager::ResetTablesForTests();
    EXPECT_GT(tried, 2500);
    EXPECT_GT(found, tried * 97 / 100) << found << " of " << tried;
}

// Barnard's star, the fastest: 10.3″ a year, almost due north (published: 10.36″ a year).
TEST_F(DeepFile, ProperMotionMovesBarnardsStar) {
    double arcsec;
    const Star s = Nearest(17 + 57 / 60.0 + 48.5 / 3600, 4 + 41 / 60.0 + 36 / 3600.0, arcsec);
    ASSERT_LT(arcsec, 1.0);
    EXPECT_NEAR(s.mag, 9.5, 0.2);
    double ra, dec;
    deep::MoveStar(s, 1.0, ra, dec);
    EXPECT_NEAR(SeparationArcsec(s.ra, s.dec, ra, dec), 10.34, 0.06);
    deep::MoveStar(s, 25.0, ra, dec);
    EXPECT_NEAR(SeparationArcsec(s.ra, s.dec, ra, dec), 258.5, 1.5);
    EXPECT_NEAR((dec - s.dec) * 3600, 25 * 10.3, 1.5);  // north
    EXPECT_LT(ra, s.ra);                                // and a little west
}

TEST(DeepTiling, CirclesFindTheirZonesEverywhere) {
    // A table of places, poles and the 0h/24h seam included: the zones found for a circle hold
    // every point of it.
    const double places[][3] = {{3.79, 24.1, 1.5}, {23.99, 0, 3}, {0.01, -45, 3}, {12, 89.5, 2},
                                {6, -89.9, 1}, {18, 60, 10}, {1, 0, 40}};
    for (const auto& p : places) {
        std::vector<int> zones;
        Tiling::ZonesNear(p[0], p[1], p[2], zones);
        for (int k = 0; k < 200; ++k) {
            // Points on the circle's rim and inside it.
            const double f = (k % 3 + 1) / 3.0, t = k * 2 * kPi / 200;
            const double dra = p[2] * f * std::sin(t) / std::max(std::cos(p[1] * kPi / 180), 1e-3) / 15;
            double ra = p[0] + dra, dec = p[1] + p[2] * f * std::cos(t);
            if (dec > 90 || dec < -90) continue;
            if (SeparationArcsec(p[0], p[1], ra, dec) > p[2] * 3600) continue;
            ra = std::fmod(ra + 24, 24);
            EXPECT_NE(std::find(zones.begin(), zones.end(), Tiling::ZoneOf(ra, dec)), zones.end())
                << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

}  // namespace
}  // namespace skymap
