#include "apps/skymap/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "apps/skymap/command.h"

namespace skymap::app {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// %g keeps range texts short: -90 prints as "-90", not "-90.000000". It also rounds to six
// significant digits, so this is for display only.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

bool ParseDecimal(std::string_view s, double& out) {
    // strtod alone would also take "0x20", "inf", "nan" and leading spaces: check the shape first.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Counts digits on both sides of the point, so ".5" and "5." pass while "." and "+" are
    // refused.
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++exp;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (exp == 0) return false;
    }
    if (i != s.size()) return false;
    // A string_view need not end in a null character, which strtod relies on, so the text is
    // copied first.
    const std::string text(s);
    const double v = std::strtod(text.c_str(), nullptr);
    // The shape can be right and the value still too large: "1e999" comes back from strtod as
    // infinity and is refused here.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseWhole(std::string_view s, long& out) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Catches both the empty text and a lone sign.
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (!IsDigit(s[k])) return false;
    const std::string text(s);
    // strtol reports overflow only through errno and never clears it, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    out = v;
    return true;
}

// Compares the last four characters in lower case, so "sky.PNG" passes; a text shorter than four
// characters cannot match.
bool HasPngName(std::string_view path) {
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    // tolower is undefined for negative values, which a plain char may hold for bytes of UTF-8
    // text, hence the cast.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

// ---- moments ----

std::optional<Moment> ParseMoment(std::string_view text, bool zoneRequired, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<Moment> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const std::string shape = Quoted(text) + " is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SS followed by Z or ±HH:MM)";
    size_t i = 0;
    auto number = [&](size_t count, int& v) {
        if (i + count > text.size()) return false;
        v = 0;
        for (size_t k = 0; k < count; ++k) {
            if (!IsDigit(text[i + k])) return false;
            v = v * 10 + (text[i + k] - '0');
        }
        i += count;
        return true;
    };
    auto take = [&](char c) {
        if (i < text.size() && text[i] == c) return ++i, true;
        return false;
    };
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!number(4, year) || !take('-') || !number(2, month) || !take('-') || !number(2, day)) return fail(shape);
    if (take('T') || take('t') || take(' ')) {
        if (!number(2, hour) || !take(':') || !number(2, minute)) return fail(shape);
        if (take(':')) {
            if (!number(2, second)) return fail(shape);
            if (take('.') || take(',')) {
                const size_t start = i;
                while (i < text.size() && IsDigit(text[i])) ++i;
                if (i == start) return fail(shape);
            }
        }
    }
    if (year < 1) return fail("year " + std::to_string(year) + " is not in 1..9999");
    if (month < 1 || month > 12) return fail("month " + std::to_string(month) + " is not in 1..12");
    if (day < 1 || day > DateTime::DaysInMonth(year, month))
        return fail("day " + std::to_string(day) + " is not in 1.." + std::to_string(DateTime::DaysInMonth(year, month)) +
                    " for " + std::string(text.substr(0, 7)));
    if (hour > 23) return fail("hour " + std::to_string(hour) + " is not in 0..23");
    if (minute > 59) return fail("minute " + std::to_string(minute) + " is not in 0..59");
    if (second > 60) return fail("second " + std::to_string(second) + " is not in 0..60");
    bool zoned = false;
    if (take('Z') || take('z')) {
        zoned = true;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        const size_t zoneStart = i++;
        int oh, om = 0;
        if (!number(2, oh)) return fail(shape);
        take(':');
        if (i < text.size() && !number(2, om)) return fail(shape);
        if (oh > 14 || om > 59)
            return fail("zone " + std::string(text.substr(zoneStart)) + " is not in -14:00..+14:00");
        zoned = true;
    }
    if (i != text.size()) return fail("unexpected " + Quoted(text.substr(i)) + " in the time " + Quoted(text));
    if (!zoned && zoneRequired) return fail(Quoted(text) + " has no zone: add Z (UTC) or ±HH:MM");

    // A leap second is read as the second before it; the calendar type has no 61st second.
    std::string copy(text);
    if (second == 60) copy.replace(17, 2, "59");
    TimeSpan offset;
    std::optional<DateTime> t = DateTime::ParseIso8601(copy, &offset);
    if (!t) return fail(shape);
    Moment m;
    m.leapSecond = second == 60;
    m.zoned = zoned;
    m.offset = zoned ? offset : TimeSpan();
    m.utc = t->WithKind(DateTimeKind::Utc);
    return m;
}

std::string FormatMoment(DateTime utc, TimeSpan offset) {
    // Drops the part below a second by removing the remainder of the ticks.
    const DateTime whole(utc.Ticks() - utc.Ticks() % TimeSpan::TicksPerSecond, DateTimeKind::Utc);
    if (offset.ticks == 0) return whole.ToIso8601();
    // The clock reading is moved into the zone before printing: 12:00:00 UTC with an offset of
    // eight hours gives 20:00:00+08:00.
    return (whole + offset).WithKind(DateTimeKind::Local).ToIso8601(offset);
}

// ---- the option table ----

Options::Options(std::string command, std::string summary) : command_(std::move(command)), summary_(std::move(summary)) {
    // --help is an ordinary table entry, so Find and PrintHelp need no special case for it. It
    // also means options_ is never empty when Required reads its last element.
    Option help;
    help.name = "--help";
    help.help = "print this help and exit";
    help.aliases = {"-h"};
    help.take = [](const char*, std::string*) { return true; };
    options_.push_back(std::move(help));
}

// The reference is good only until the next Add, since growing the vector may move its elements.
Options::Option& Options::Add(Option option) {
    options_.push_back(std::move(option));
    return options_.back();
}

Options::Option* Options::Find(std::string_view name) {
    for (Option& s : options_) {
        // A positional's name is its metavar, which must not be matched as if it were an option
        // typed by the user.
        if (s.positional) continue;
        if (s.name == name) return &s;
        for (const std::string& a : s.aliases)
            if (a == name) return &s;
    }
    return nullptr;
}

namespace {

// A numeric option's reader: `parse` takes the text, `kind` names what it must be, the value must
// lie in lo..hi.
template <class T, class Parse>
std::function<bool(const char*, std::string*)> RangedReader(std::optional<T>& out, std::string name, T lo, T hi,
                                                            const std::string& range, Parse parse, const char* kind) {
    // Only out is captured by reference; the name and range are copied because the closure runs
    // later, from Parse.
    return [&out, name = std::move(name), lo, hi, range, parse, kind](const char* value, std::string* why) {
        T v;
        if (!parse(value, v)) {
            *why = name + ": " + Quoted(value) + " is not a " + kind;
            return false;
        }
        // Both limits are allowed values: with -90..90, 90 is accepted and 90.5 refused.
        if (v < lo || v > hi) {
            *why = name + " " + value + " is out of range " + range;
            return false;
        }
        out = v;
        return true;
    };
}

}  // namespace

Options::Option Options::Named(const char* name, std::string metavar, const char* help) {
    Option s;
    s.name = name;
    s.metavar = std::move(metavar);
    s.help = help;
    return s;
}

Options& Options::Real(const char* name, const char* metavar, double lo, double hi, std::optional<double>& out,
                       const char* help) {
    Option s = Named(name, metavar, help);
    s.range = Num(lo) + ".." + Num(hi);
    s.take = RangedReader(out, name, lo, hi, s.range, ParseDecimal, "finite decimal number");
    Add(std::move(s));
    return *this;
}

Options& Options::Whole(const char* name, const char* metavar, long lo, long hi, std::optional<long>& out,
                        const char* help) {
    Option s = Named(name, metavar, help);
    s.range = std::to_string(lo) + ".." + std::to_string(hi);
    s.take = RangedReader(out, name, lo, hi, s.range, ParseWhole, "whole decimal number");
    Add(std::move(s));
    return *this;
}

Options& Options::Text(const char* name, const char* metavar, std::optional<std::string>& out, const char* help) {
    Option s = Named(name, metavar, help);
    const std::string n = name;
    s.take = [&out, n](const char* value, std::string* why) {
        // Reached by an explicit empty argument or by a joined form with nothing after the equals
        // sign.
        if (!*value) {
            *why = n + " needs a non-empty value";
            return false;
        }
        out = value;
        return true;
    };
    Add(std::move(s));
    return *this;
}

Options& Options::Choice(const char* name, std::vector<std::string> choices, std::optional<std::string>& out,
                         const char* help) {
    std::string list;
    // Builds "a|b|c", which serves both as the value placeholder in the help and as the list in
    // the error message.
    for (const std::string& c : choices) list += (list.empty() ? "" : "|") + c;
    Option s = Named(name, list, help);
    const std::string n = name;
    // The choices are copied into the closure, as the parameter is gone by the time Parse runs.
    // The comparison is exact, including case.
    s.take = [&out, n, choices, list](const char* value, std::string* why) {
        for (const std::string& c : choices)
            if (c == value) {
                out = c;
                return true;
            }
        *why = n + ": " + Quoted(value) + " is not one of " + list;
        return false;
    };
    Add(std::move(s));
    return *this;
}

Options& Options::Time(const char* name, bool zoneRequired, std::optional<Moment>& out, const char* help) {
    Option s = Named(name, "ISO8601", help);
    const std::string n = name;
    s.take = [&out, n, zoneRequired](const char* value, std::string* why) {
        std::string reason;
        std::optional<Moment> m = ParseMoment(value, zoneRequired, &reason);
        if (!m) {
            *why = n + ": " + reason;
            return false;
        }
        out = *m;
        return true;
    };
    Add(std::move(s));
    return *this;
}

Options& Options::Flag(const char* name, bool& out, const char* help) {
    // The empty metavar is what tells Parse that this option takes no value; it then passes null
    // to take, so the reader must not look at it.
    Option s = Named(name, "", help);
    s.take = [&out](const char*, std::string*) {
        out = true;
        return true;
    };
    Add(std::move(s));
    return *this;
}

Options& Options::Positional(const char* metavar, std::optional<std::string>& out, const char* help) {
    Option s = Named(metavar, metavar, help);
    s.positional = true;
    s.take = [&out](const char* value, std::string*) {
        out = value;
        return true;
    };
    Add(std::move(s));
    return *this;
}

Options& Options::Alias(const char* alias, const char* name) {
    // An unknown name is ignored silently, so the option has to be declared before its alias.
    if (Option* s = Find(name)) s->aliases.push_back(alias);
    return *this;
}

Options& Options::Required() {
    // Marks the last entry of the table, so it must follow its declaration before another one is
    // added. Alias and Note may come between, as they add no entry.
    options_.back().required = true;
    return *this;
}

Options& Options::Note(std::string text) {
    notes_.push_back(std::move(text));
    return *this;
}

std::optional<int> Options::Parse(int argc, char** argv) {
    // Clearing the marks lets the same table parse again; values stored by an earlier run stay as
    // they are.
    for (Option& s : options_) s.seen = false;
    size_t nextPositional = 0;
    // The pointers stay valid because nothing is added to options_ while parsing.
    auto positionals = [&] {
        std::vector<Option*> p;
        for (Option& s : options_)
            if (s.positional) p.push_back(&s);
        return p;
    }();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string why;
        // A minus followed by a digit or a point is a negative number, so "-5" and "-.5" count as
        // positionals, as does a lone "-".
        if (arg.size() > 1 && arg[0] == '-' && !(arg.size() > 1 && (IsDigit(arg[1]) || arg[1] == '.'))) {
            std::optional<std::string> joined;
            // Only long options can be joined to a value: "--lat=30" splits into "--lat" and "30",
            // while "-o=x" is looked up whole.
            if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
                joined = arg.substr(eq + 1);
                arg.resize(eq);
            }
            Option* s = Find(arg);
            if (!s) return Fail("unknown option " + arg);
            // Found by name or alias, so -h lands here too. Arguments are handled from left to
            // right, so a bad one before --help is reported first.
            if (s->name == "--help") {
                PrintHelp(stdout);
                return 0;
            }
            // The mark belongs to the entry, not the spelling, so an option and its alias together
            // also count as twice.
            if (s->seen) return Fail(s->name + " is given twice");
            s->seen = true;
            const char* value = nullptr;
            if (!s->metavar.empty()) {
                if (joined) {
                    value = joined->c_str();
                } else if (i + 1 < argc) {
                    // The next argument is taken as it stands, even with a leading minus, which is
                    // how "--lat -30" works.
                    value = argv[++i];
                } else {
                    return Fail(arg + " needs a value (" + s->metavar + ")");
                }
            } else if (joined) {
                return Fail(arg + " takes no value");
            }
            if (!s->take(value, &why)) return Fail(why);
        } else {
            if (nextPositional >= positionals.size()) return Fail("unexpected argument " + Quoted(arg));
            Option* s = positionals[nextPositional++];
            s->seen = true;
            if (!s->take(argv[i], &why)) return Fail(why);
        }
    }
    // --help anywhere wins over a missing argument: it was handled above. Now the required ones.
    for (const Option& s : options_)
        if (s.required && !s.seen)
            return Fail((s.positional ? s.metavar : s.name + " " + s.metavar) + " is required");
    return std::nullopt;
}

// Returns the status rather than exiting, so that a command can end with "return o.Fail(...)".
int Options::Fail(const std::string& why) const {
    std::fprintf(stderr, "skymap %s: %s\n%s\n(skymap %s --help lists the options)\n", command_.c_str(), why.c_str(),
                 UsageLine().c_str(), command_.c_str());
    return kExitUsage;
}

std::string Options::UsageLine() const {
    std::string line = "usage: skymap " + command_;
    for (const Option& s : options_) {
        if (s.name == "--help") continue;
        // A required option reads "--output FILE" and an optional one "[--output FILE]"; a flag
        // shows its name alone.
        const std::string form = s.positional ? s.metavar : s.metavar.empty() ? s.name : s.name + " " + s.metavar;
        line += s.required ? " " + form : " [" + form + "]";
    }
    return line;
}

void Options::PrintHelp(std::FILE* out) const {
    std::fprintf(out, "%s\n\n%s\n\n", UsageLine().c_str(), summary_.c_str());
    std::vector<std::pair<std::string, std::string>> rows;
    // The first pass collects the rows and finds the widest left column; the second prints them,
    // padded to that width.
    size_t width = 0;
    for (const Option& s : options_) {
        std::string left = s.positional ? s.metavar : s.name;
        for (const std::string& a : s.aliases) left += ", " + a;
        if (!s.positional && !s.metavar.empty()) left += " " + s.metavar;
        // The range goes before a parenthesised remark: "latitude, -90..90 (default 39.9)".
        std::string right = s.help;
        // When there is no remark, find returns npos and min clamps it to the end of the text, so
        // the range is appended.
        if (!s.range.empty()) right.insert(std::min(right.find(" ("), right.size()), ", " + s.range);
        if (s.required) right += "; required";
        width = std::max(width, left.size());
        rows.emplace_back(std::move(left), std::move(right));
    }
    for (const auto& [left, right] : rows) std::fprintf(out, "  %-*s  %s\n", int(width), left.c_str(), right.c_str());
    for (const std::string& n : notes_) std::fprintf(out, "\n%s\n", n.c_str());
}

}  // namespace skymap::app
