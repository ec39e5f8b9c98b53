// The platform log: info, warning and error lines to stderr, or to a sink that is swapped in
// (LogCapture in tests). CustomDebug is the module's own switchable logger on top of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skymap {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

struct Log {
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogLevel level, std::string_view message);
    // Returns the previous sink; an empty sink restores stderr.
    static LogSink SetSink(LogSink sink);
};

// Collects every log line written while it lives (nested captures restore each other).
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    // True when some line (of `level`, if given) contains `fragment`.
    bool Contains(std::string_view fragment) const;
    bool Contains(LogLevel level, std::string_view fragment) const;
    int Count(LogLevel level) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
    LogSink previous_;
};

// Writes to the platform log only while `enableLogging` is on (off by default; the `skymap`
// command turns it on when SKYMAP_LOG=1).
struct CustomDebug {
    static inline bool enableLogging = false;
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    // `message` with every "{0}" replaced by `i`.
    static void LogWarningFormat(std::string_view message, int i);
    static void LogFormat(std::string_view message, int i);
    // Reads SKYMAP_LOG: "1" switches logging on.
    static void ApplyEnvironment();
};

}  // namespace skymap
