// The library as an app gets it: installed into a temporary prefix that is then moved, examples/embed
// built against the installed package alone (shared and static) and run headless with the source and
// build trees hidden, at a fixed moment; the picture must show Sirius where the geometry puts it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "astro/CelestialCoordinates.h"
#include "platform/core/datetime.h"

namespace fs = std::filesystem;

namespace {

// Sirius in the catalogue (J2000): right ascension in hours, declination.
constexpr double kSiriusRa = 6.7525, kSiriusDec = -16.716;
// The moment every run shows, held: the picture does not depend on when the test runs.
constexpr const char* kMoment = "2026-01-15T14:00:00Z";
// The example's telescope (40 mm eyepiece on 350 mm) locks the camera field to 180° × 40 / 350.
constexpr double kCameraFieldDeg = 180.0 * 40 / 350;
// The sky is drawn on a sphere of 777 around the camera root; the camera stands 700 behind it.
constexpr double kSphere = 777, kCameraBack = 700;
constexpr int kWidth = 640, kHeight = 360;

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom
    int Luma(int x, int y) const {
        const unsigned char* p = &rgb[(std::size_t(y) * w + x) * 3];
        return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    }
};

bool ReadPpm(const fs::path& file, Picture& pic) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> pic.w >> pic.h >> maxval;
    in.get();
    if (magic != "P6" || pic.w <= 0 || pic.h <= 0 || maxval != 255) return false;
    pic.rgb.resize(std::size_t(pic.w) * pic.h * 3);
    in.read(reinterpret_cast<char*>(pic.rgb.data()), std::streamsize(pic.rgb.size()));
    return bool(in);
}

struct Vec {
    double x, y, z;
};
Vec operator*(double k, Vec v) { return {k * v.x, k * v.y, k * v.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// East-north-up direction of an azimuth (from north through east) and altitude, in degrees.
Vec Direction(double azDeg, double altDeg) {
    const double a = altDeg * M_PI / 180, z = azDeg * M_PI / 180;
    return {std::cos(a) * std::sin(z), std::cos(a) * std::cos(z), std::sin(a)};
}

// Where a sky direction lands in the picture (x right, y down) for a camera looking at (aimAz,
// aimAlt) with no roll, as the example holds its simulated phone.
struct Pixel {
    double x, y;
};
Pixel Project(double starAz, double starAlt, double aimAz, double aimAlt) {
    const double a = aimAlt * M_PI / 180, z = aimAz * M_PI / 180;
    const Vec forward = Direction(aimAz, aimAlt);
    const Vec up{-std::sin(a) * std::sin(z), -std::sin(a) * std::cos(z), std::cos(a)};
    const Vec right{std::cos(z), -std::sin(z), 0};
    const Vec v = kSphere * Direction(starAz, starAlt) + kCameraBack * forward;
    const double f = (kHeight / 2.0) / std::tan(kCameraFieldDeg / 2 * M_PI / 180);
    return {kWidth / 2.0 + f * Dot(v, right) / Dot(v, forward), kHeight / 2.0 - f * Dot(v, up) / Dot(v, forward)};
}

// The luma-weighted centre of the bright pixels within `radius` of a point, and the brightest value.
struct Spot {
    double x = 0, y = 0;
    int peak = 0;
};
Spot BrightSpotNear(const Picture& pic, Pixel p, int radius, int threshold) {
    Spot s;
    double weight = 0;
    for (int y = int(p.y) - radius; y <= int(p.y) + radius; ++y)
        for (int x = int(p.x) - radius; x <= int(p.x) + radius; ++x) {
            if (x < 0 || y < 0 || x >= pic.w || y >= pic.h) continue;
            const int l = pic.Luma(x, y);
            s.peak = std::max(s.peak, l);
            if (l < threshold) continue;
            weight += l, s.x += l * x, s.y += l * y;
        }
    if (weight > 0) s.x /= weight, s.y /= weight;
    return s;
}

class InstalledLibrary : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("skymap-embed-" + std::to_string(getpid()));
    fs::path prefix = root / "moved";
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Installs into one folder and moves it: nothing may depend on the prefix it was installed to.
    void InstallMoved() {
        ASSERT_EQ(Shell(std::string(SKYMAP_TEST_CMAKE) + " --install " + Quote(SKYMAP_TEST_BINARY_DIR) + " --prefix " +
                        Quote(root / "prefix") + " > " + Quote(root / "install.log")),
                  0);
        fs::rename(root / "prefix", prefix);
    }

    // A copy of the example (so nothing it builds with points into the source tree), built against
    // the installed package only.
    fs::path BuildExample(bool linkStatic) {
        const fs::path source = root / "embed", build = root / (linkStatic ? "build-static" : "build");
        if (!fs::exists(source))
            fs::copy(fs::path(SKYMAP_TEST_SOURCE_DIR) / "examples" / "embed", source, fs::copy_options::recursive);
        const std::string cmake = SKYMAP_TEST_CMAKE, cflags = SKYMAP_TEST_C_FLAGS, ldflags = SKYMAP_TEST_LINKER_FLAGS;
        const fs::path log = build.string() + ".log";
        EXPECT_EQ(Shell(cmake + " -S " + Quote(source) + " -B " + Quote(build) + " -DCMAKE_PREFIX_PATH=" + Quote(prefix) +
                        (linkStatic ? " -DEMBED_STATIC=ON" : "") + " '-DCMAKE_C_FLAGS=" + cflags +
                        "' '-DCMAKE_EXE_LINKER_FLAGS=" + ldflags + "' > " + Quote(log) + " 2>&1 && " + cmake +
                        " --build " + Quote(build) + " >> " + Quote(log) + " 2>&1"),
                  0)
            << ReadText(log);
        return build / "embed";
    }

    // Runs a command in a private mount namespace with an empty tmpfs over the build and the source
    // tree, so the installed files are all it can read of this project.
    static std::string WithTreesHidden(const std::string& command) {
        const std::string user = getuid() == 0 ? "" : "--user --map-root-user ";
        return "unshare " + user + "--mount --propagation private sh -c 'mount -t tmpfs none \"$1\" && mount -t tmpfs "
               "none \"$2\" && shift 2 && exec \"$@\"' sh " + Quote(SKYMAP_TEST_BINARY_DIR) + " " +
               Quote(SKYMAP_TEST_SOURCE_DIR) + " " + command;
    }

    // The example at the fixed moment, aimed five degrees below and five degrees (of arc) left of
    // Sirius; checks the log and the picture.
    void RunAndFindSirius(const fs::path& example, const std::string& extraArgs) {
        const double lat = -30;
        const skymap::DateTime moment = *skymap::DateTime::ParseIso8601(kMoment);
        // A place where Sirius stands well up at that moment (found with the classic routine).
        double lon = 0, az = 0, alt = -90;
        for (double l = -180; l < 180 && !(alt > 35 && alt < 60); l += 5) {
            auto h = skymap::CelestialCoordinates::CalculateHorizontalCoordinatesStar(l, lat, kSiriusRa, kSiriusDec,
                                                                                     moment);
            lon = l, az = h.azimuth, alt = h.altitude;
        }
        ASSERT_TRUE(alt > 35 && alt < 60);
        const double aimAlt = alt - 5, aimAz = az - 5 / std::cos(alt * M_PI / 180);
        // Eight seconds: under a loaded machine the example draws few frames, and the fix reaches the
        // sky only at the sky-time tick of every 30th frame.
        char args[320];
        std::snprintf(args, sizeof args, " --lat %.4f --lon %.4f --az %.4f --alt %.4f --size %dx%d --seconds 8 "
                      "--time %s --hold", lat, lon, aimAz, aimAlt, kWidth, kHeight, kMoment);
        const fs::path picture = root / "sky.ppm", out = root / "out.txt", err = root / "err.txt";
        const std::string cflags = SKYMAP_TEST_C_FLAGS;
        const std::string env =
            "env -u SKYMAP_ASSETS -u SKYMAP_CATALOG SDL_VIDEODRIVER=offscreen EGL_PLATFORM=surfaceless SKYMAP_LOG=1 "
            "SKYMAP_DATA_DIR=" + Quote(root / "data") +
            // SDL's and the GL driver's own allocations at exit are not the module's. The stage's
            // other options (its preloaded GL driver among them) stay.
            (cflags.find("-fsanitize") != std::string::npos ? " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " : " ");
        ASSERT_EQ(Shell(WithTreesHidden(env + Quote(example) + args + extraArgs + " --snapshot " + Quote(picture)) +
                        " > " + Quote(out) + " 2> " + Quote(err)),
                  0)
            << ReadText(err);
        const std::string log = ReadText(err);

        // It found the data beside the installed library (or where it was told), and every
        // texture: the generated ones came along.
        EXPECT_NE(log.find("skymap: assets " + (prefix / "share" / "skymap" / "assets").string()), std::string::npos)
            << log.substr(0, 2000);
        EXPECT_EQ(log.find("no texture"), std::string::npos) << log.substr(0, 4000);
        EXPECT_EQ(log.find("drawing the Milky Way map from the outline"), std::string::npos) << log.substr(0, 2000);

        const std::string calls = ReadText(out);
        const auto focus = calls.find("host: getFocus\n"), init = calls.find("host: onInit\n");
        ASSERT_NE(focus, std::string::npos) << calls;
        ASSERT_NE(init, std::string::npos) << calls;
        EXPECT_LT(focus, init);

        Picture pic;
        ASSERT_TRUE(ReadPpm(picture, pic));
        ASSERT_EQ(pic.w, kWidth);
        ASSERT_EQ(pic.h, kHeight);
        std::vector<int> luma;
        for (int y = 0; y < pic.h; ++y)
            for (int x = 0; x < pic.w; ++x) luma.push_back(pic.Luma(x, y));
        std::nth_element(luma.begin(), luma.begin() + luma.size() / 2, luma.end());
        EXPECT_LT(luma[luma.size() / 2], 30) << "the background is not dark";

        // Sirius is up and to the right of the centre by the same amount (about 46 px each way),
        // so the view is neither rolled nor mirrored; its glow centres where the geometry puts it
        // (about 1 px off with the classic routine above; 6 px is 0.65°, room for a model of date).
        const Pixel predicted = Project(az, alt, aimAz, aimAlt);
        ASSERT_GT(predicted.x - kWidth / 2.0, 30);
        ASSERT_GT(kHeight / 2.0 - predicted.y, 30);
        const Spot sirius = BrightSpotNear(pic, predicted, 8, 160);
        SCOPED_TRACE(testing::Message() << "predicted (" << predicted.x << ", " << predicted.y << "), found ("
                                        << sirius.x << ", " << sirius.y << ") peak " << sirius.peak);
        EXPECT_GE(sirius.peak, 200) << "no bright star where Sirius should be";
        EXPECT_LT(std::hypot(sirius.x - predicted.x, sirius.y - predicted.y), 6.0);
    }
};

TEST_F(InstalledLibrary, SharedLibraryExportsOnlyTheCInterface) {
    const fs::path out = root / "symbols.txt";
    ASSERT_EQ(Shell(std::string(SKYMAP_TEST_NM) + " -D --defined-only " + Quote(SKYMAP_TEST_SHARED_LIBRARY) + " > " +
                  Quote(out)),
              0);
    std::istringstream lines(ReadText(out));
    int exported = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(name.rfind("skymap_", 0), 0u) << line;
        ++exported;
    }
    EXPECT_GE(exported, 15);  // the whole interface is there
}

// Neither library names the tree it was built from (no compiled-in defaults, no debug paths).
TEST_F(InstalledLibrary, InstalledBinariesNameNeitherTree) {
    // The sanitizers keep their own source locations (for their reports) outside the file maps.
    if (std::string(SKYMAP_TEST_C_FLAGS).find("-fsanitize") != std::string::npos)
        GTEST_SKIP() << "a sanitizer build names its sources in its reports; the release build is checked";
    InstallMoved();
    int binaries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(prefix / "lib")) {
        if (!entry.is_regular_file() || entry.path().extension() == ".cmake" || entry.path().extension() == ".pc")
            continue;
        ++binaries;
        const std::string bytes = ReadText(entry.path());
        for (const char* tree : {SKYMAP_TEST_SOURCE_DIR, SKYMAP_TEST_BINARY_DIR})
            EXPECT_EQ(bytes.find(tree), std::string::npos) << entry.path() << " holds " << tree;
    }
    EXPECT_GE(binaries, 2);  // the shared and the static library
}

TEST_F(InstalledLibrary, ExampleBuiltAgainstThePackageDrawsTheSky) {
    InstallMoved();
    const fs::path example = BuildExample(false);
    ASSERT_FALSE(HasFailure());
    // --help answers at once, without a display.
    const fs::path help = root / "help.txt";
    EXPECT_EQ(Shell(Quote(example) + " --help > " + Quote(help) + " 2>&1"), 0);
    EXPECT_EQ(ReadText(help).rfind("usage: embed", 0), 0u) << ReadText(help);
    EXPECT_EQ(Shell(Quote(example) + " --bogus 1 > /dev/null 2>&1"), 64);
    RunAndFindSirius(example, "");
}

// The static library has no folder of its own to look beside: the app names the assets, and the
// generated textures are found beside them.
TEST_F(InstalledLibrary, StaticExampleWithAnAssetsFolderDrawsTheSky) {
    InstallMoved();
    const fs::path example = BuildExample(true);
    ASSERT_FALSE(HasFailure());
    RunAndFindSirius(example, " --assets " + Quote(prefix / "share" / "skymap" / "assets"));
}

}  // namespace
