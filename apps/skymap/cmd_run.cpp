// skymap run SCRIPT: a scripted headless session. One command per line; host calls and dumps
// go to stdout as JSON lines, logs to stderr. A bad line stops the run with exit 65.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "apps/skymap/aim.h"
#include "apps/skymap/command.h"
#include "apps/skymap/options.h"
#include "apps/skymap/jsonline.h"
#include "apps/skymap/session.h"
#include "core/Dumps.h"
#include "core/Module.h"
#include "timepanel/DlgTimePanel.h"
#include "platform/services/host.h"
#include "platform/core/log.h"

namespace skymap::app {
namespace {

// Thrown by the parsing helpers and by Run. CmdRun catches it, puts the script name and line
// number in front of the text and ends with kExitDataErr. It does not derive from std::exception,
// so it needs its own catch clause.
struct ScriptError {
    std::string what;
};

// Splits on any run of whitespace and knows no quoting, so an argument containing a space counts
// as two words. Commands that take free text use RestAfter on the raw line instead.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

double Number(const std::string& s) {
    double v;
    if (!ParseDecimal(s, v)) throw ScriptError{"not a finite decimal number: " + s};
    return v;
}

int Count(const std::string& s) {
    double v = Number(s);
    // The range is checked while the value is still a double, because converting one that does not
    // fit in an int is undefined. 2.5 fails the floor test; 0 and 10000000 both pass.
    if (v < 0 || v != std::floor(v) || v > 1e7) throw ScriptError{"not a frame count: " + s};
    return static_cast<int>(v);
}

// The rest of the line after the first n words, spaces kept.
std::string RestAfter(const std::string& line, int n) {
    // Each round skips blanks, then one word, leaving pos on the blank after it. For "host foo  a
    // b" with n = 2, pos stops at 4, then 8; stepping over one separator gives 9, and the result
    // is " a b" with its second blank kept.
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return {};
        pos = line.find_first_of(" \t", pos);
        // The line ends with this word, so nothing follows it and the rest is empty.
        if (pos == std::string::npos) return {};
    }
    if (pos < line.size()) ++pos;  // the one separator after the last word
    return line.substr(pos);
}

// n counts the command word too, so a command with two arguments needs 3.
void Need(const std::vector<std::string>& w, size_t n, const char* form) {
    if (w.size() != n) throw ScriptError{std::string("expected: ") + form};
}

// Paths in a script are relative to the script's own folder.
std::string g_scriptDir;

// Absolute and empty paths pass through unchanged. With the script in "demo", "stars.dat" becomes
// "demo/stars.dat".
std::string ScriptPath(const std::string& p) {
    if (p.empty() || p[0] == '/' || g_scriptDir.empty()) return p;
    return g_scriptDir + "/" + p;
}

// Carries out one script line against the session. A normal return means the line was accepted; a
// problem is reported by throwing, which ends the whole run in CmdRun.
void Run(Session& s, const std::string& line) {
    const std::vector<std::string> w = Words(line);
    // Blank lines and # comments do nothing. Words yields no empty strings, so w[0][0] exists once
    // w is known not to be empty.
    if (w.empty() || w[0][0] == '#') return;
    const std::string& cmd = w[0];

    if (cmd == "catalog") {
        Need(w, 2, "catalog FILE");
        if (!s.SetCatalog(ScriptPath(w[1]))) throw ScriptError{"catalog must be set before the first frame"};
    } else if (cmd == "time") {
        Need(w, 2, "time ISO8601");
        // The text is handed over unchecked; a std::invalid_argument coming out of the call would
        // be reported by CmdRun as a bad line.
        s.SetTime(w[1]);
    } else if (cmd == "location") {
        Need(w, 3, "location LAT LON");
        double lat = Number(w[1]), lon = Number(w[2]);
        // The limits themselves are allowed, so the poles and the 180 degree meridian are valid
        // places.
        if (std::fabs(lat) > 90 || std::fabs(lon) > 180)
            throw ScriptError{"location " + w[1] + " " + w[2] + " is out of range: latitude -90..90, longitude -180..180"};
        s.SetLocation(lat, lon);
    } else if (cmd == "gyro") {
        Need(w, 2, "gyro on|off");
        if (w[1] != "on" && w[1] != "off") throw ScriptError{"expected: gyro on|off"};
        s.SetGyro(w[1] == "on");
    } else if (cmd == "attitude") {
        Need(w, 4, "attitude AZ ALT ROLL");
        s.SetAttitude(Number(w[1]), Number(w[2]), Number(w[3]));
    } else if (cmd == "screen") {
        Need(w, 3, "screen W H");
        int width = Count(w[1]), height = Count(w[2]);
        // Checked before the session sees the size: Count alone would let through 0 or ten million
        // pixels a side.
        if (width < 16 || height < 16 || width > kMaxScreenSide || height > kMaxScreenSide)
            throw ScriptError{"screen " + w[1] + " " + w[2] + " is out of range: each side 16.." +
                              std::to_string(kMaxScreenSide) + " pixels"};
        s.SetScreen(width, height);
    } else if (cmd == "profile") {
        Need(w, 2, "profile phone|desktop");
        if (w[1] != "phone" && w[1] != "desktop") throw ScriptError{"expected: profile phone|desktop"};
        s.SetProfile(w[1] == "desktop");
    } else if (cmd == "permission") {
        Need(w, 3, "permission NAME grant|refuse");
        if (w[2] != "grant" && w[2] != "refuse") throw ScriptError{"expected: permission NAME grant|refuse"};
        s.SetPermission(w[1], w[2] == "grant");
    } else if (cmd == "frames") {
        Need(w, 2, "frames N");
        s.Frames(Count(w[1]));
    } else if (cmd == "host") {
        if (w.size() < 2) throw ScriptError{"expected: host NAME ARG"};
        // Taken from the raw line rather than from w, so a JSON argument keeps its inner spaces.
        // With no argument the host call gets an empty string.
        s.Host(w[1], RestAfter(line, 2));
    } else if (cmd == "tap") {
        Need(w, 3, "tap X Y");
        s.Tap(Number(w[1]), Number(w[2]));
    } else if (cmd == "drag") {
        Need(w, 6, "drag X1 Y1 X2 Y2 N");
        // A step count of 0 is raised to 1, so the gesture is asked for with at least one step;
        // pinch does the same.
        s.Drag(Number(w[1]), Number(w[2]), Number(w[3]), Number(w[4]), std::max(1, Count(w[5])));
    } else if (cmd == "pinch") {
        Need(w, 6, "pinch CX CY D1 D2 N");
        s.Pinch(Number(w[1]), Number(w[2]), Number(w[3]), Number(w[4]), std::max(1, Count(w[5])));
    } else if (cmd == "key") {
        Need(w, 2, "key K");
        if (!s.Key(w[1])) throw ScriptError{"unknown key: " + w[1]};
    } else if (cmd == "wheel") {
        Need(w, 2, "wheel W");
        s.Wheel(Number(w[1]));
    } else if (cmd == "click") {
        Need(w, 2, "click UI/PATH");
        if (!s.Click(w[1])) throw ScriptError{"no such element: " + w[1]};
    } else if (cmd == "type") {
        if (w.size() < 2) throw ScriptError{"expected: type UI/PATH TEXT"};
        // "type UI/PATH" with nothing after it is accepted and passes an empty text.
        if (!s.Type(w[1], RestAfter(line, 2))) throw ScriptError{"no input field at: " + w[1]};
    } else if (cmd == "screenshot") {
        Need(w, 2, "screenshot FILE.png");
        if (!HasPngName(w[1]))
            throw ScriptError{"screenshot " + w[1] + ": the frame is written as PNG, so its name must end in .png"};
        std::string why;
        if (!s.Screenshot(w[1], &why)) throw ScriptError{"screenshot failed: " + why};
    } else if (cmd == "timepanel") {
        // The time panel has no opener in the module's own interface; scripts open it here.
        Need(w, 2, "timepanel show|hide");
        if (w[1] != "show" && w[1] != "hide") throw ScriptError{"expected: timepanel show|hide"};
        // Tested before the panel's singleton is touched, so a script that opens the panel too
        // early gets a clear message and line number.
        if (!s.module().Awake()) throw ScriptError{"timepanel needs the module started (run frames first)"};
        DlgTimePanel::singleton().SetVisible(w[1] == "show");
    } else if (cmd == "dump") {
        if (w.size() < 2 || w.size() > 3) throw ScriptError{"expected: dump ui|labels|view|state|search"};
        std::string out;
        // The third word is optional and is passed as an empty string when left out. Dump's false
        // result becomes a script error, so out is printed only on success.
        if (!s.Dump(w[1], w.size() == 3 ? w[2] : std::string(), &out)) throw ScriptError{"nothing to dump: " + w[1]};
        std::fputs(out.c_str(), stdout);
        std::fputc('\n', stdout);
        // Flushed after each dump, so a program reading through a pipe gets the line at once
        // instead of when the buffer fills.
        std::fflush(stdout);
    } else {
        throw ScriptError{"unknown command: " + cmd};
    }
}

// A script line longer than this is not a script (a binary file, a device that never ends a line).
constexpr size_t kMaxLineBytes = 64 * 1024;

// One line, read at most one byte past the limit so an endless line cannot fill the memory.
bool ReadLine(std::istream& in, std::string& line) {
    // The caller reuses one string for the whole script, so the previous line has to go first.
    line.clear();
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = in.get()) != EOF;) {
        if (c == '\n') return true;
        line.push_back(char(c));
        // Returns with 65537 bytes, one over the limit, which is how the caller recognizes an
        // overlong line; a line of exactly 65536 bytes is still accepted.
        if (line.size() > kMaxLineBytes) return true;
    }
    // At the end of input, a last line without a newline still counts. An empty line in the middle
    // returned true above, so false means there is nothing left.
    return !line.empty();
}

int CmdRun(int argc, char** argv) {
    std::optional<std::string> script;
    Options o("run", "A scripted headless session of the module: one command per line; host calls and dumps go\n"
                     "to stdout as JSON lines, logs to stderr. docs/scripting.md describes the language.");
    o.Positional("SCRIPT", script, "the script file").Required();
    SkyModelArgs sky;
    DeclareSkyModel(o, sky);
    o.Note("exit status: 0 the script ran to its end (or to the host's quit); 64 the script cannot be read\n"
           "(missing, not a regular file); 65 a bad line (FILE:LINE: the cause, on stderr).");
    if (auto rc = o.Parse(argc, argv)) return *rc;
    const std::string path = *script;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        std::fprintf(stderr, "skymap run: %s: no such file\n", path.c_str());
        return kExitUsage;
    }
    if (!std::filesystem::is_regular_file(status)) {
        std::fprintf(stderr, "skymap run: %s: not a regular file\n", path.c_str());
        return kExitUsage;
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "skymap run: %s: cannot be opened\n", path.c_str());
        return kExitUsage;
    }
    CustomDebug::ApplyEnvironment();
    {
        std::string path = *script;
        size_t slash = path.find_last_of('/');
        g_scriptDir = slash == std::string::npos ? "." : path.substr(0, slash);
    }
    JsonLinesHost host(stdout);
    ModuleOptions options;
    ApplySkyModel(sky, options);
    Session session(&host, options);
    std::string line;
    int lineNo = 0;
    while (ReadLine(in, line)) {
        ++lineNo;
        if (line.size() > kMaxLineBytes) {
            std::fprintf(stderr, "%s:%d: line longer than %zu bytes\n", argv[1], lineNo, kMaxLineBytes);
            return kExitDataErr;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            Run(session, line);
        } catch (const ScriptError& e) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], lineNo, e.what.c_str());
            return kExitDataErr;
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], lineNo, e.what());
            return kExitDataErr;
        }
        if (session.Quitting()) break;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

SKYMAP_COMMAND("run", CmdRun, "a scripted headless session: host calls and dumps as JSON lines on stdout");

}  // namespace skymap::app
