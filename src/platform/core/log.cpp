/*
 * Sends each message through Log::Write, which passes it to one process-wide sink or, when that is
 * empty, to stderr. LogCapture installs itself as that sink and puts the former one back on
 * destruction, so nested captures must end in reverse order. CustomDebug checks its flag first and
 * then takes the same path.
 */
#include "platform/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace skymap {

namespace {
LogSink& Sink() {
    // Built on first use, so logging during static initialisation already finds it constructed.
    static LogSink sink;
    return sink;
}

void WriteStderr(LogLevel level, std::string_view message) {
    const char* tag = level == LogLevel::Error ? "E" : (level == LogLevel::Warning ? "W" : "I");
    // A string_view need not end in a null character, so the precision bounds the read.
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
}
}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
    if (auto& sink = Sink()) {
        sink(level, message);
    } else {
        WriteStderr(level, message);
    }
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

LogSink Log::SetSink(LogSink sink) {
    LogSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    // The sink holds `this`, so the capture must stay at one address. The text is copied because
    // the view may not outlive the call.
    previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() { Log::SetSink(std::move(previous_)); }

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(LogLevel level) const {
    int n = 0;
    for (const auto& l : lines_) n += l.level == level;
    return n;
}

namespace {
std::string ReplaceZero(std::string_view message, int i) {
    std::string out(message);
    const std::string value = std::to_string(i);
    // Stepping past the inserted value avoids scanning it again; "{0}/{0}" with 12 becomes
    // "12/12".
    for (size_t pos = 0; (pos = out.find("{0}", pos)) != std::string::npos; pos += value.size())
        out.replace(pos, 3, value);
    return out;
}
}  // namespace

void CustomDebug::Log(std::string_view message) {
    // The qualification is needed because plain Log here names CustomDebug's own method.
    if (enableLogging) skymap::Log::Info(message);
}
void CustomDebug::LogWarning(std::string_view message) {
    if (enableLogging) skymap::Log::Warning(message);
}
void CustomDebug::LogError(std::string_view message) {
    if (enableLogging) skymap::Log::Error(message);
}
void CustomDebug::LogWarningFormat(std::string_view message, int i) {
    if (enableLogging) skymap::Log::Warning(ReplaceZero(message, i));
}
void CustomDebug::LogFormat(std::string_view message, int i) {
    if (enableLogging) skymap::Log::Info(ReplaceZero(message, i));
}

void CustomDebug::ApplyEnvironment() {
    const char* v = std::getenv("SKYMAP_LOG");
    // An unset variable or another value leaves the flag unchanged; it does not switch logging
    // off.
    if (v && std::string_view(v) == "1") enableLogging = true;
}

}  // namespace skymap
