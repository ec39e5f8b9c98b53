// Every command's answer to bad input, run as a user runs it: the exit status and a word of the
// message that names the cause. One table per command, one row per distinct fault.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/render/png.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the skymap binary through the shell and checks its exit status and a telling phrase of its
// output. Most tests hand a table of rows to Check, which calls Skymap for each row; the others
// examine the Result themselves. Runs in one process share a scratch folder that serves as working
// directory, default data store and home of the captured output, so they must go one after
// another. Scripts and bundle files are put there with Write before the rows that name them.
struct Result {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder per test process (ctest runs cases side by side), removed at exit.
const fs::path& Scratch() {
    // Made on first use and kept until the process ends, so the path never changes and the
    // returned reference stays valid.
    static const skymap::testing_support::ScratchDir dir("skymap-cli");
    return dir.path();
}

// `env` and `args` are shell words; "@" in them stands for the scratch folder.
Result Skymap(std::string env, std::string args) {
    auto expand = [](std::string s) {
        // Searches from the start after each replacement, so several @ in one string all expand:
        // "@/first" becomes the folder's path followed by /first. The path itself must contain no
        // @, or the loop would not end.
        for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, Scratch().string());
        return s;
    };
    // The same two files are overwritten by each run, which is why their text is copied into the
    // Result before returning.
    const fs::path out = Scratch() / "stdout", err = Scratch() / "stderr";
    // The cd makes plain names such as a.png land in the scratch folder. The default
    // SKYMAP_DATA_DIR stands before the caller's words because env lets the last assignment win,
    // so a row can replace it. With stdin at /dev/null a command that reads input gets end of file
    // instead of waiting, and timeout stops a hung one after 120 seconds with status 124, which no
    // row expects.
    const std::string cmd = "cd '" + Scratch().string() + "' && env SKYMAP_DATA_DIR='" + Scratch().string() + "' " +
                            expand(env) + " timeout 120 " + SKYMAP_BIN + " " + expand(args) + " </dev/null >'" +
                            out.string() + "' 2>'" + err.string() + "'";
    Result r;
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, and WEXITSTATUS means something only
    // after a normal exit. Otherwise -1 is kept, which matches no expected status.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

// One run and the answer it must give. env holds NAME=value words for this run alone and may be
// empty; the status also decides which stream is searched for word.
struct Row {
    const char* env;
    const char* args;
    int status;
    const char* word;  // on stderr; on stdout for status 0
};

// The checks are EXPECTs, so a failing row does not hide the rows after it, and the trace names
// the command line that failed.
void Check(const Row* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::string(row.env) + " skymap " + row.args);
        const Result r = Skymap(row.env, row.args);
        EXPECT_EQ(r.status, row.status) << r.err;
        // Only one stream is searched, so a refusal printed on stdout, or help printed on stderr,
        // fails its row.
        const std::string& text = row.status == 0 ? r.out : r.err;
        EXPECT_NE(text.find(row.word), std::string::npos) << "stdout: " << r.out << "\nstderr: " << r.err;
    }
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next run starts. A file of the same name is replaced.
void Write(const std::string& name, const std::string& text) { std::ofstream(Scratch() / name) << text; }

// Help that was asked for succeeds on stdout, while the usage shown for an empty command line is a
// refusal with status 64.
TEST(Cli, TopLevel) {
    const Row rows[] = {
        {"", "", 64, "usage: skymap COMMAND"},
        {"", "--help", 0, "render"},
        {"", "paint", 64, "unknown command 'paint'"},
    };
    Check(rows, std::size(rows));
}

// Faulty arguments give 64, an unusable catalog gives 1 and a search without a match gives 3.
// Several numbers lie just past their limit, such as height 8193 against 8192 and latitude 91
// against 90, so a loosened bound shows up.
TEST(Cli, RenderRefusesBadArguments) {
    const Row rows[] = {
        {"", "render --help", 0, "--span D"},
        {"", "render", 64, "--output FILE.png is required"},
        {"", "render --fov 0.001 -o a.png", 64, "0.003..120"},
        {"", "render --fov 180 -o a.png", 64, "--fov 180 is out of range"},
        {"", "render --span 300 -o a.png", 64, "--span 300 is out of range"},
        {"", "render --fov 4 --span 8 -o a.png", 64, "give one of them"},
        {"", "render --width 0x20 -o a.png", 64, "not a whole decimal number"},
        {"", "render --height 8193 -o a.png", 64, "16..8192"},
        {"", "render --lat 91 -o a.png", 64, "-90..90"},
        {"", "render --lon 1e300 -o a.png", 64, "-180..180"},
        {"", "render --az nan -o a.png", 64, "not a finite decimal number"},
        {"", "render --time 2026-13-40T00:00:00Z -o a.png", 64, "month 13"},
        {"", "render --time 2026-01-15T20:00:00 -o a.png", 64, "no zone"},
        {"", "render --grid polar -o a.png", 64, "none|horizon|equatorial"},
        {"", "render -o a.jpg", 64, "must end in .png"},
        {"", "render --alt", 64, "--alt needs a value"},
        {"", "render --zoom 2 -o a.png", 64, "unknown option --zoom"},
        {"SKYMAP_CATALOG=/nonexistent", "render -o a.png", 1, "/nonexistent: no such file"},
        {"SKYMAP_CATALOG=@", "render -o a.png", 1, "not a regular file"},
        {"", "render --search NoSuchObject --width 64 --height 64 -o a.png", 3, "NoSuchObject"},
    };
    Check(rows, std::size(rows));
    // Most rows name the same a.png, so one check after the table covers them all. No other test
    // in this file may write that name.
    EXPECT_FALSE(fs::exists(Scratch() / "a.png")) << "a refused render wrote its picture";
}

// The names people type find their object (which one is aimed at is tested with the display).
TEST(Cli, RenderSearchTakesOtherNames) {
    const Row rows[] = {
        {"", "render --search Sirius --width 64 --height 64 -o s.png", 0, ""},
        {"", "render --search \"M 42\" --width 64 --height 64 -o s.png", 0, ""},
        {"", "render --search 獵戶座 --width 64 --height 64 -o s.png", 0, ""},
        {"", "render --search tianlangxing --width 64 --height 64 -o s.png", 0, ""},
        {"", "render --search tianlang --width 64 --height 64 -o s.png", 0, ""},
        {"", "render --search Siri --width 64 --height 64 -o s.png", 3, "no object is named \"Siri\""},
    };
    Check(rows, std::size(rows));
}

TEST(Cli, RenderSaysWhatItDrew) {
    // Without --time the picture is of the present moment: the machine's clock, here set by
    // libfaketime to a fixed moment (in UTC, held), so the date printed is known whenever it runs.
    const Result now = Skymap("TZ=UTC faketime '2026-05-05 12:00:00'",
                              "render --width 64 --height 64 --span 60 -o now.png");
    ASSERT_EQ(now.status, 0) << now.err;
    EXPECT_NE(now.out.find("2026-05-05T12:00"), std::string::npos) << now.out;
    EXPECT_NE(now.out.find("span 60°"), std::string::npos) << now.out;
    EXPECT_TRUE(fs::exists(Scratch() / "now.png"));
    // A camera field of 40° shows about 76° of sky (camera 700 behind the centre of the 777 sphere).
    const Result fov = Skymap("", "render --width 64 --height 64 --lat -33.9 --lon 151.2 --time 2026-03-01T21:00:00+11:00 "
                               "--fov 40 -o fov.png");
    ASSERT_EQ(fov.status, 0) << fov.err;
    EXPECT_NE(fov.out.find("2026-03-01T21:00:00+11:00 at 33.9° S 151.2° E"), std::string::npos) << fov.out;
    EXPECT_NE(fov.out.find("span 75.9°"), std::string::npos) << fov.out;
}

// Without --lat/--lon the default place reaches the module as the phone's fix, exactly as when it
// is typed: the same picture, with the display's line of moment and place at its top.
TEST(Cli, RenderHandsTheDefaultPlaceToTheModuleAsAFix) {
    const std::string view = "render --width 640 --height 360 --time 2026-01-15T21:00:00+08:00 --az 135 --alt 30 -o ";
    ASSERT_EQ(Skymap("", view + "default-place.png").status, 0);
    ASSERT_EQ(Skymap("", view + "typed-place.png --lat 39.9 --lon 116.3").status, 0);
    const std::string typed = Slurp(Scratch() / "typed-place.png");
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(Slurp(Scratch() / "default-place.png"), typed);
}

// scripts/run writes its picture where it is started from, under the name it prints.
TEST(Cli, RunScriptWritesWhereItIsStarted) {
    fs::create_directories(Scratch() / "elsewhere");
    const fs::path out = Scratch() / "elsewhere" / "stdout";
    const std::string cmd = "cd '" + (Scratch() / "elsewhere").string() + "' && env SKYMAP_DATA_DIR='" +
                            Scratch().string() + "' SKYMAP_RUN_BIN='" + SKYMAP_BIN + "' timeout 120 bash '" +
                            SKYMAP_SOURCE + "/scripts/run' --width 64 --height 64 --time 2026-01-15T21:00:00+08:00 "
                            "-o here.png </dev/null >'" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(Slurp(out).find("wrote here.png"), std::string::npos) << Slurp(out);
    EXPECT_TRUE(fs::exists(Scratch() / "elsewhere" / "here.png"));
}

// No --grid means no grid, also on a first start (a fresh store), where the display would show one.
TEST(Cli, RenderDrawsNoGridUnlessAsked) {
    // Time, direction and field are fixed because the pictures are compared byte for byte. The
    // text ends in "-o " so that each run can append its own file name and further options.
    const std::string view = "render --width 160 --height 90 --time 2026-01-23T19:00:00+08:00 --az 239 --alt 33.3 "
                             "--fov 4 --figures off --labels none -o ";
    // Each of the two compared runs gets its own empty store, so neither can pick up settings left
    // by another run.
    fs::create_directories(Scratch() / "first");
    fs::create_directories(Scratch() / "second");
    ASSERT_EQ(Skymap("SKYMAP_DATA_DIR=@/first", view + "default.png").status, 0);
    ASSERT_EQ(Skymap("SKYMAP_DATA_DIR=@/second", view + "none.png --grid none").status, 0);
    ASSERT_EQ(Skymap("", view + "horizon.png --grid horizon").status, 0);
    EXPECT_EQ(Slurp(Scratch() / "default.png"), Slurp(Scratch() / "none.png"));
    // The counter-check: if --grid had no effect at all, the equality above would hold too, but
    // this line would fail.
    EXPECT_NE(Slurp(Scratch() / "default.png"), Slurp(Scratch() / "horizon.png"));
}

// How much of the picture the names take: the pixels where the chart with names differs from
// the same view without them, leaving out the display's lines at the top and the bottom.
long NamedPixels(const std::string& named, const std::string& bare) {
    skymap::ImageRGBA a, b;
    if (!skymap::ReadPng((Scratch() / named).string(), a) || !skymap::ReadPng((Scratch() / bare).string(), b) ||
        a.width != b.width || a.height != b.height)
        return -1;
    long n = 0;
    for (int y = a.height / 8; y < a.height * 7 / 8; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t *p = a.At(x, y), *q = b.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > 48) {
                    ++n;
                    break;
                }
        }
    return n;
}

// A chart after a search is the chart of the view the search ends in: as many names as when the
// same view is aimed by hand (Betelgeuse at that moment from Beijing: altitude 56.77°, azimuth
// 165.76°, from `skymap altaz`), not the handful left from the view before it turned.
TEST(Cli, RenderSearchWithAllLabelsDrawsTheFullChart) {
    const std::string at = "render --width 640 --height 360 --lat 39.9 --lon 116.3 --time 2026-01-15T22:00:00+08:00 ";
    const std::string search = at + "--search 参宿四 ", aimed = at + "--az 165.76 --alt 56.77 --fov 60 ";
    ASSERT_EQ(Skymap("", search + "--labels all -o search-all.png").status, 0);
    ASSERT_EQ(Skymap("", search + "--labels none -o search-none.png").status, 0);
    ASSERT_EQ(Skymap("", aimed + "--labels all -o aimed-all.png").status, 0);
    ASSERT_EQ(Skymap("", aimed + "--labels none -o aimed-none.png").status, 0);
    const long searched = NamedPixels("search-all.png", "search-none.png");
    const long byHand = NamedPixels("aimed-all.png", "aimed-none.png");
    ASSERT_GT(byHand, 2000) << "the aimed chart has its names";
    EXPECT_GT(searched, byHand * 7 / 10) << searched << " named pixels after the search, " << byHand << " aimed";
    EXPECT_LT(searched, byHand * 13 / 10) << searched << " named pixels after the search, " << byHand << " aimed";
}

TEST(Cli, EphemAndAltazRefuseBadArguments) {
    const Row rows[] = {
        {"", "ephem --help", 0, "bodies: sun"},
        {"", "ephem --body earth --utc 2026-01-01T00:00:00 --lat 0 --lon 0", 64, "earth is not a body"},
        {"", "ephem --body moon --utc 2026-13-40T00:00:00 --lat 0 --lon 0", 64, "month 13"},
        {"", "ephem --body moon --utc 2026-01-01T00:00:00 --lat 0 --lon 1e300", 64, "-180..180"},
        {"", "ephem --body moon --utc 2026-01-01T00:00:00 --lat 91 --lon 0", 64, "--lat 91 is out of range"},
        {"", "ephem --body moon --utc 2026-01-01T00:00:00 --lat 0", 64, "--lon D is required"},
        {"", "ephem --body Io --utc 2026-01-01T00:00:00 --lat 0 --lon 0 --model classic", 64, "precise model only"},
        {"", "altaz --ra 1e300 --dec 0 --utc 2026-01-01T00:00:00 --lat 0 --lon 0", 64, "0..24"},
        {"", "altaz --ra 6 --dec 91 --utc 2026-01-01T00:00:00 --lat 0 --lon 0", 64, "--dec 91 is out of range"},
        {"", "altaz --ra 6 --dec 0 --utc 2026-01-01T00:00:00 --lat 95 --lon 0", 64, "--lat 95 is out of range"},
        {"", "altaz --ra 6 --dec 0 --utc 2026-01-01T00:00:00 --lat 0 --lon 0", 0, "\"alt\":"},
        {"", "color", 64, "TEXT is required"},
        {"", "color G2V --saturation inf", 64, "not a finite decimal number"},
    };
    Check(rows, std::size(rows));
}

// A featured star's alias is matched whole: "μ Vel" is HIP 52727, and a piece of it ("Vel", what
// is left when the list is split inside the letter μ) is no star.
TEST(Cli, AltazFindsAStarByAWholeAlias) {
    const std::string at = " --utc 2026-01-15T14:00:00Z --lat 39.9 --lon 116.4";
    const Result byHip = Skymap("", "altaz --star 'HIP 52727'" + at);
    ASSERT_EQ(byHip.status, 0) << byHip.err;
    const Result byAlias = Skymap("", "altaz --star 'μ Vel'" + at);
    EXPECT_EQ(byAlias.status, 0) << byAlias.err;
    EXPECT_EQ(byAlias.out, byHip.out);
    const Result piece = Skymap("", "altaz --star Vel" + at);
    EXPECT_EQ(piece.status, 64) << piece.out;
    EXPECT_NE(piece.err.find("no catalogue star"), std::string::npos) << piece.err;
}

// A missing or unknown action is a fault of the command line, 64; a path that cannot be used as a
// bundle is a failure of the work, 1. /dev/zero never ends, so it has to be refused by its kind
// and not by reading it.
TEST(Cli, BundleInfoRefusesWhatIsNotABundleFile) {
    Write("short.byte", "abc");
    const Row rows[] = {
        {"", "bundle info @/short.byte", 1, "short.byte: unexpected end of data"},
        {"", "bundle --help", 0, "bundle info FILE"},
        {"", "bundle", 64, "info is required"},
        {"", "bundle list x", 64, "unknown action list"},
        {"", "bundle info @", 1, "not a regular file"},
        {"", "bundle info /dev/zero", 1, "not a regular file"},
        {"", "bundle info @/missing.byte", 1, "no such file"},
    };
    Check(rows, std::size(rows));
}

// The deep star file: what it holds (the build's own file), and one cut short.
TEST(Cli, BundleInfoReadsTheDeepStarFile) {
    const std::string built = std::string(SKYMAP_TEST_GENERATED_ASSETS) + "/deepstars.tiles";
    if (!std::filesystem::exists(built)) GTEST_SKIP() << "built without stellarium-data";
    const std::string head("SKYDEEP1\x01\0\0\0\x24\0\0\0\x05\0\0\0", 20);
    Write("cut.tiles", head);
    Write("index.tiles", head + std::string(4 * 5 + 8, '\0'));
    const std::string info = "bundle info " + built;
    const Row rows[] = {
        {"", info.c_str(), 0, "\"kind\":\"deep stars\",\"bytes\":9723624,\"stars\":603418,\"zones\":1722"},
        {"", "bundle info @/cut.tiles", 1, "its header is cut short"},
        {"", "bundle info @/index.tiles", 1, "its tiling is not this module's"},
    };
    Check(rows, std::size(rows));
}

// Here a bad script path counts as a bad argument, 64, unlike a bad bundle path, and a fault
// inside the script gives 65.
TEST(Cli, RunRefusesWhatIsNotAScript) {
    Write("long.skym", "frames 1\n# " + std::string(70000, 'x') + "\n");
    // The script goes on to a screenshot after the bad size, so the missing big.png checked at the
    // end shows that it got no further.
    Write("screen.skym", "screen 16384 16384\nframes 1\nscreenshot big.png\n");
    Write("time.skym", "time 2026-13-40T00:00:00Z\n");
    // A # after a command does not start a comment; the extra words make the time line malformed.
    Write("comment.skym", "time 2026-01-15T20:00:00+08:00   # the phone's clock\n");
    Write("jpeg.skym", "frames 1\nscreenshot shot.jpg\n");
    Write("hex.skym", "screen 0x400 0x300\n");
    const Row rows[] = {
        {"", "run --help", 0, "docs/scripting.md"},
        {"", "run", 64, "SCRIPT is required"},
        {"", "run @", 64, "not a regular file"},
        {"", "run /dev/zero", 64, "not a regular file"},
        {"", "run @/missing.skym", 64, "no such file"},
        {"", "run @/long.skym", 65, "long.skym:2: line longer than"},
        {"", "run @/screen.skym", 65, "16..8192"},
        {"", "run @/time.skym", 65, "month 13"},
        {"", "run @/comment.skym", 65, "comment.skym:1: expected: time ISO8601"},
        {"", "run @/jpeg.skym", 65, "must end in .png"},
        {"", "run @/hex.skym", 65, "not a finite decimal number: 0x400"},
    };
    Check(rows, std::size(rows));
    EXPECT_FALSE(fs::exists(Scratch() / "big.png"));
}

TEST(Cli, HostMessageWithBadJsonIsRefusedByName) {
    // The module's log switch is off, yet the refusal reaches the log.
    Write("badjson.skym", "frames 20\nhost getFocus {\"eyepieceList\":[10],\nframes 2\ndump state\n");
    const Result r = Skymap("SKYMAP_LOG=0", "run @/badjson.skym");
    // A refused host message does not fail the run: the script still ends with status 0, and only
    // the log tells of the refusal.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("host message getFocus refused"), std::string::npos) << r.err;
}

// The last row empties the three display variables, so the command finds no display even on a
// machine that has one. That is a failure of the surroundings, status 1, not of the arguments.
TEST(Cli, DesktopRefusesBadArgumentsAndAMissingDisplay) {
    const Row rows[] = {
        {"", "desktop --help", 0, "--fps N"},
        {"", "desktop --fps -1", 64, "0..1000"},
        {"", "desktop --width 0x20", 64, "not a whole decimal number"},
        {"", "desktop --fov 1 --span 2", 64, "give one of them"},
        {"DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=", "desktop --frames 30", 1, "no display"},
    };
    Check(rows, std::size(rows));
}

}  // namespace
