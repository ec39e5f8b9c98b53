// Command-line options of the `skymap` sub-commands: each command declares its options once (name,
// value, range, help line) and gets strict parsing, `--help`, a usage line and errors that name
// their cause from the same table.
//
//   Options o("render", "the sky for a place and moment, rendered headless to a PNG");
//   o.Real("--lat", "D", -90, 90, a.lat, "latitude of the place, degrees north");
//   if (auto rc = o.Parse(argc, argv)) return *rc;   // --help, or a bad argument
//
// Values may follow the option (`--lat 30`) or be joined to it (`--lat=30`). Numbers are plain
// decimals: hexadecimal, "inf" and "nan" are refused, and so is an option given twice.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"

namespace skymap::app {

// A plain decimal number ([+-]digits[.digits][e[+-]digits]) that is finite; false otherwise.
bool ParseDecimal(std::string_view text, double& out);
// A plain decimal whole number ([+-]digits) that fits a long; false otherwise.
bool ParseWhole(std::string_view text, long& out);

// The name ends in ".png" (any case): pictures are written as PNG only.
bool HasPngName(std::string_view path);

// An ISO 8601 moment as the user gave it: the UTC instant and the zone offset written with it.
struct Moment {
    DateTime utc;
    TimeSpan offset;     // zero when no zone was written
    bool zoned = false;  // a zone (Z or ±HH:MM) was written
    // The second was written as 60 (a leap second): `utc` holds the second before it, and the
    // commands that know the leap-second table take the instant itself.
    bool leapSecond = false;
};
// Parses YYYY-MM-DDTHH:MM[:SS[.fff]] followed by Z or ±HH:MM. Without a zone the text is read as
// UTC when zoneRequired is false, and refused otherwise. On failure `why` names the faulty part.
std::optional<Moment> ParseMoment(std::string_view text, bool zoneRequired, std::string* why);
// "2026-01-15T20:00:00+08:00": the moment in its own zone, to the second.
std::string FormatMoment(DateTime utc, TimeSpan offset);

class Options {
public:
    // `command` as typed after `skymap` ("render", "bundle info"); `summary` is the first line of --help.
    Options(std::string command, std::string summary);

    // Each call adds one option; `help` is its line in --help.
    Options& Real(const char* name, const char* metavar, double lo, double hi, std::optional<double>& out,
                  const char* help);
    Options& Whole(const char* name, const char* metavar, long lo, long hi, std::optional<long>& out,
                   const char* help);
    Options& Text(const char* name, const char* metavar, std::optional<std::string>& out, const char* help);
    Options& Choice(const char* name, std::vector<std::string> choices, std::optional<std::string>& out,
                    const char* help);
    Options& Time(const char* name, bool zoneRequired, std::optional<Moment>& out, const char* help);
    Options& Flag(const char* name, bool& out, const char* help);
    // A positional argument, in the order declared.
    Options& Positional(const char* metavar, std::optional<std::string>& out, const char* help);
    // A short spelling of an option declared before ("-o" for "--output").
    Options& Alias(const char* alias, const char* name);
    // The last declared option (or positional) must be given.
    Options& Required();
    // A paragraph printed at the end of --help (exit statuses, examples).
    Options& Note(std::string text);

    // nullopt: the arguments are good, go on. Otherwise the command ends with that status: 0 after
    // --help (printed on stdout), 64 after a bad argument (its cause and the usage line on stderr).
    std::optional<int> Parse(int argc, char** argv);
    // For checks across options after Parse: prints the cause and the usage line, returns 64.
    int Fail(const std::string& why) const;

    std::string UsageLine() const;
    void PrintHelp(std::FILE* out) const;

private:
    struct Option {
        std::string name;       // "--lat"; a positional's metavar
        std::string metavar;    // empty for a flag
        std::string help;
        std::string range;      // shown after the help text
        std::vector<std::string> aliases;
        bool positional = false;
        bool required = false;
        bool seen = false;
        // Reads the value (null for a flag); false with `why` set when it is refused.
        std::function<bool(const char* value, std::string* why)> take;
    };
    // An option with its name, value placeholder and help filled in.
    static Option Named(const char* name, std::string metavar, const char* help);
    Option* Find(std::string_view name);
    Option& Add(Option option);

    std::string command_, summary_;
    std::vector<std::string> notes_;
    std::vector<Option> options_;
};

}  // namespace skymap::app
