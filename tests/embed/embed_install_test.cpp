// Installs skymap into a temporary prefix, builds examples/embed against the installed package only,
// runs it headless for a few seconds and reads the picture it drew: a dark sky with bright stars and
// Sirius where the fixed-star routine puts it for the attitude the example fed.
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
#include "platform/core/clock.h"

namespace fs = std::filesystem;

namespace {

// Sirius in the catalogue (J2000, as the module draws it): right ascension in hours, declination.
constexpr double kSiriusRa = 6.7525, kSiriusDec = -16.716;

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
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

// The largest round group of touching bright pixels in rows [top, bottom), away from the button
// columns at the sides. Round: it fills at least half its bounding box, as a star's glow does and
// the strokes of a name beside it (which can be the larger group) do not.
struct Blob {
    int pixels = 0;
    double x = 0, y = 0;
};
Blob LargestBrightBlob(const Picture& pic, int threshold, int margin, int top, int bottom) {
    std::vector<char> seen(std::size_t(pic.w) * pic.h, 0);
    Blob best;
    for (int y0 = top; y0 < bottom; ++y0)
        for (int x0 = margin; x0 < pic.w - margin; ++x0) {
            if (seen[std::size_t(y0) * pic.w + x0] || pic.Luma(x0, y0) < threshold) continue;
            Blob b;
            int x1 = x0, x2 = x0, y1 = y0, y2 = y0;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            seen[std::size_t(y0) * pic.w + x0] = 1;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                ++b.pixels, b.x += x, b.y += y;
                x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < margin || ny < top || nx >= pic.w - margin || ny >= bottom) continue;
                    char& s = seen[std::size_t(ny) * pic.w + nx];
                    if (s || pic.Luma(nx, ny) < threshold) continue;
                    s = 1;
                    stack.push_back({nx, ny});
                }
            }
            const bool round = 2 * b.pixels >= (x2 - x1 + 1) * (y2 - y1 + 1);
            if (round && b.pixels > best.pixels) best = {b.pixels, b.x / b.pixels, b.y / b.pixels};
        }
    return best;
}

class InstalledLibrary : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("skymap-embed-" + std::to_string(getpid()));
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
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

TEST_F(InstalledLibrary, ExampleBuiltAgainstThePackageDrawsTheSky) {
    const fs::path prefix = root / "moved", source = root / "embed", build = root / "build";
    const std::string cmake = SKYMAP_TEST_CMAKE;
    ASSERT_EQ(Shell(cmake + " --install " + Quote(SKYMAP_TEST_BINARY_DIR) + " --prefix " + Quote(root / "prefix") +
                    " > " + Quote(root / "install.log")),
              0);
    // The installed tree works wherever it is moved to.
    fs::rename(root / "prefix", prefix);
    // A copy of the example, so nothing it builds with points into the source tree.
    fs::copy(fs::path(SKYMAP_TEST_SOURCE_DIR) / "examples" / "embed", source, fs::copy_options::recursive);
    const std::string cflags = SKYMAP_TEST_C_FLAGS, ldflags = SKYMAP_TEST_LINKER_FLAGS;
    ASSERT_EQ(Shell(cmake + " -S " + Quote(source) + " -B " + Quote(build) + " -DCMAKE_PREFIX_PATH=" + Quote(prefix) +
                    " '-DCMAKE_C_FLAGS=" + cflags + "' '-DCMAKE_EXE_LINKER_FLAGS=" + ldflags + "' > " +
                    Quote(root / "configure.log") + " 2>&1"),
              0)
        << ReadText(root / "configure.log");
    ASSERT_EQ(Shell(cmake + " --build " + Quote(build) + " > " + Quote(root / "build.log") + " 2>&1"), 0)
        << ReadText(root / "build.log");

    // A place where Sirius stands well up in the east-north-east half of the sky now.
    const double lat = -30;
    double lon = 0, az = 0, alt = -90;
    const skymap::DateTime now = skymap::SystemClock().UtcNow();
    for (double l = -180; l < 180 && !(alt > 35 && alt < 60); l += 5) {
        auto h = skymap::CelestialCoordinates::CalculateHorizontalCoordinatesStar(l, lat, kSiriusRa, kSiriusDec, now);
        lon = l, az = h.azimuth, alt = h.altitude;
    }
    ASSERT_TRUE(alt > 35 && alt < 60);
    // Aim five degrees below and five degrees (of arc) left of it: Sirius must show up and to the right.
    // Eight seconds: under a loaded machine the example draws few frames, and the fix reaches the sky
    // only at the sky-time tick of every 30th frame.
    const double aimAlt = alt - 5, aimAz = az - 5 / std::cos(alt * M_PI / 180);
    char args[256];
    std::snprintf(args, sizeof args, " --lat %.4f --lon %.4f --az %.4f --alt %.4f --size 640x360 --seconds 8", lat,
                  lon, aimAz, aimAlt);
    const fs::path picture = root / "sky.ppm", out = root / "out.txt";
    const std::string env = "env -u SKYMAP_ASSETS -u SKYMAP_CATALOG SDL_VIDEODRIVER=offscreen "
                            "EGL_PLATFORM=surfaceless SKYMAP_LOG=1 SKYMAP_DATA_DIR=" + Quote(root / "data") +
                            // SDL's and the GL driver's own allocations at exit are not the module's.
                            // The stage's other options (its preloaded GL driver among them) stay.
                            (cflags.find("-fsanitize") != std::string::npos ? " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                                                                            : " ");
    ASSERT_EQ(Shell(env + Quote(build / "embed") + args + " --snapshot " + Quote(picture) + " > " + Quote(out) + " 2> " +
                  Quote(root / "err.txt")),
              0)
        << ReadText(root / "err.txt");

    // It found the data beside the installed library, with no variable telling it where.
    EXPECT_NE(ReadText(root / "err.txt").find("skymap: assets " + (prefix / "share" / "skymap" / "assets").string()),
              std::string::npos)
        << ReadText(root / "err.txt").substr(0, 2000);

    // The generated textures came along: the Milky Way map is the build's, not drawn at start.
    EXPECT_EQ(ReadText(root / "err.txt").find("drawing the Milky Way map from the outline"), std::string::npos)
        << ReadText(root / "err.txt").substr(0, 2000);

    const std::string calls = ReadText(out);
    const auto focus = calls.find("host: getFocus\n"), init = calls.find("host: onInit\n");
    ASSERT_NE(focus, std::string::npos) << calls;
    ASSERT_NE(init, std::string::npos) << calls;
    EXPECT_LT(focus, init);

    Picture pic;
    ASSERT_TRUE(ReadPpm(picture, pic));
    ASSERT_EQ(pic.w, 640);
    ASSERT_EQ(pic.h, 360);
    std::vector<int> luma;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) luma.push_back(pic.Luma(x, y));
    std::nth_element(luma.begin(), luma.begin() + luma.size() / 2, luma.end());
    EXPECT_LT(luma[luma.size() / 2], 30) << "the background is not dark";

    // Sirius is aimed into the upper half: below the status line and icons along the top, above the
    // start-up hint in the lower middle.
    const Blob sirius = LargestBrightBlob(pic, 160, 80, 60, pic.h / 2);
    ASSERT_GT(sirius.pixels, 15) << "no bright star";
    const double right = sirius.x - pic.w / 2.0, up = pic.h / 2.0 - sirius.y;
    // About 9 pixels a degree in the field of the example's eyepiece (20.6°): up and to the right by
    // the same amount, so the view is neither rolled nor mirrored.
    SCOPED_TRACE(testing::Message() << "Sirius " << right << " px right and " << up << " px up of the centre");
    EXPECT_GT(right, 30);
    EXPECT_LT(right, 70);
    EXPECT_GT(up, 30);
    EXPECT_LT(up, 70);
    EXPECT_LT(std::fabs(right - up), 15);
}

}  // namespace
