#include "platform/services/host.h"

#include <algorithm>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "platform/core/log.h"

namespace skymap {

// ---- bridge -----------------------------------------------------------------------------------

HostBridge& HostBridge::Current() {
    static HostBridge bridge;
    return bridge;
}

void HostBridge::SetHost(IHost* host) { host_ = host; }

void HostBridge::SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

void HostBridge::Post(HostMessage message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
}

size_t HostBridge::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void HostBridge::PostWarning(std::string text) {
    std::lock_guard lock(mutex_);
    warnings_.push_back(std::move(text));
}

void HostBridge::Deliver() {
    std::vector<std::string> warnings;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the shared list in one short step, so the logging below runs without
        // the lock and a posting thread isn't held up by it.
        warnings.swap(warnings_);
        // Messages wait in the queue until the module has set its receiver.
        if (receiver_ && !queue_.empty()) delivering_.swap(queue_);
    }
    for (const auto& w : warnings) Log::Warning(w);
    if (delivering_.empty()) return;
    Receiver receiver = receiver_;  // the receiver may replace itself while it runs
    // The mutex is free here, so a receiver may call Post itself: the new message goes into
    // queue_, not into the list being walked. The try block sits inside the loop so that one
    // failing message doesn't cost the ones after it.
    for (const HostMessage& m : delivering_) {
        try {
            receiver(m);
        } catch (const std::exception& e) {
            Log::Error("host message " + m.method + " failed: " + e.what());
        } catch (...) {
            Log::Error("host message " + m.method + " failed");
        }
    }
    delivering_.clear();
}

// Runs the call on the current host and turns an exception into a logged false. Without a host the
// call is dropped with a warning, not kept for a host set later.
bool HostBridge::Guarded(std::string_view name, const std::function<void(IHost&)>& call) {
    if (!host_) {
        Log::Warning("host call " + std::string(name) + " dropped: no host");
        return false;
    }
    try {
        call(*host_);
        return true;
    } catch (const std::exception& e) {
        Log::Error("host call " + std::string(name) + " failed: " + e.what());
    } catch (...) {
        Log::Error("host call " + std::string(name) + " failed");
    }
    return false;
}

bool HostBridge::Call(std::string_view name) {
    return Guarded(name, [&](IHost& h) { h.Call(name); });
}

bool HostBridge::Call(std::string_view name, std::string_view arg) {
    return Guarded(name, [&](IHost& h) { h.Call(name, arg); });
}

void HostBridge::Reset() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    warnings_.clear();
    receiver_ = nullptr;
    host_ = nullptr;
}

// ---- JSON text --------------------------------------------------------------------------------

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one (overlong forms,
// surrogates and code points above U+10FFFF included).
size_t Utf8Length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t n;
    unsigned cp;
    if (c < 0x80) return 1;
    // C0 and C1 could only begin overlong forms and F5 upwards only code points past U+10FFFF, so
    // the lead byte ranges leave them out.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the text counts as invalid; this check also keeps the loop
    // below inside the view.
    if (i + n > s.size()) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Two-byte forms need no check, as C2 already gives at least 0x80. E0 80 80 gives 0, below
    // 0x800, and is refused as overlong.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}
}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t n = Utf8Length(text, i);
            if (n == 0) {
                // These are the UTF-8 bytes of U+FFFD. Only one byte is skipped, so reading picks
                // up again at the next valid character; a text ending in the cut sequence E2 82
                // gives two replacements.
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

// ---- JSON lines host --------------------------------------------------------------------------

struct JsonLinesHost::Reader {
    std::thread thread;
    std::atomic<bool> stop{false};
};

JsonLinesHost::JsonLinesHost(FILE* out) : out_(out) {}

JsonLinesHost::~JsonLinesHost() { StopReader(); }

// The argument is a pointer so that an absent one differs from an empty one: null leaves the "arg"
// key out, empty text gives "arg":"". Newlines in either text are escaped, which keeps a call on
// one line.
std::string JsonLinesHost::FormatCall(std::string_view name, const std::string_view* arg) {
    std::string line = "{\"call\":";
    AppendJsonString(line, name);
    if (arg) {
        line += ",\"arg\":";
        AppendJsonString(line, *arg);
    }
    line += '}';
    return line;
}

void JsonLinesHost::Write(const std::string& line) {
    // Held for the whole line, newline and flush, so calls from several threads can't mix their
    // text. The flush hands each call on at once instead of leaving it in the stdio buffer.
    std::lock_guard lock(writeMutex_);
    if (!out_ || std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fputc('\n', out_) == EOF ||
        std::fflush(out_) != 0)
        throw std::runtime_error("cannot write to the host output");
}

void JsonLinesHost::Call(std::string_view name) { Write(FormatCall(name, nullptr)); }

void JsonLinesHost::Call(std::string_view name, std::string_view arg) { Write(FormatCall(name, &arg)); }

bool IsJsonText(std::string_view text) {
    // With exceptions turned off the parser returns a discarded value for malformed text, so bad
    // or empty input gives false and doesn't throw.
    return !nlohmann::json::parse(text.begin(), text.end(), nullptr, false).is_discarded();
}

namespace {
// The method a malformed line meant, when it can still be read, so the refusal names it.
std::string GuessMethod(std::string_view line) {
    const size_t key = line.find("\"method\"");
    if (key == std::string_view::npos) return {};
    size_t i = line.find(':', key);
    if (i == std::string_view::npos) return {};
    i = line.find('"', i);
    if (i == std::string_view::npos) return {};
    const size_t end = line.find('"', i + 1);
    if (end == std::string_view::npos || end - i - 1 > 64) return {};
    return std::string(line.substr(i + 1, end - i - 1));
}

// Deepest nesting of arrays and objects in a line, counted outside strings. The writer that turns
// a non-text "arg" back into text recurses once per level, so a deep line must be refused first.
int NestingDepth(std::string_view line) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : line) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}
}  // namespace

std::optional<HostMessage> JsonLinesHost::ParseLine(std::string_view line, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<HostMessage> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (NestingDepth(line) > kMaxNesting) return fail("nested too deeply");
    auto doc = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (doc.is_discarded()) return fail("not JSON");
    if (!doc.is_object()) return fail("not a JSON object");
    auto method = doc.find("method");
    if (method == doc.end() || !method->is_string()) return fail("no \"method\" text");
    HostMessage m;
    m.method = method->get<std::string>();
    if (m.method.empty()) return fail("empty \"method\"");
    auto arg = doc.find("arg");
    if (arg != doc.end() && !arg->is_null())
        m.arg = arg->is_string() ? arg->get<std::string>()
                                 : arg->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return m;
}

namespace {
bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Handles one line for both input paths. Blank lines are skipped but have already been counted by
// the caller, so the numbers in warnings match the input. On the reader thread the warning is
// queued for Deliver, not logged directly.
void PostOne(std::string_view line, int lineNumber, HostBridge& bridge, int& posted, bool onReaderThread) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (IsBlank(line)) return;
    std::string why;
    if (auto m = JsonLinesHost::ParseLine(line, &why)) {
        bridge.Post(std::move(*m));
        ++posted;
    } else {
        const std::string method = GuessMethod(line);
        std::string warning = "host input line " + std::to_string(lineNumber) +
                              (method.empty() ? "" : " (" + method + ")") + " refused: " + why;
        if (onReaderThread) bridge.PostWarning(std::move(warning));
        else Log::Warning(warning);
    }
}
}  // namespace

int JsonLinesHost::PostLines(std::string_view text, HostBridge& bridge) {
    int posted = 0, lineNumber = 0;
    while (!text.empty()) {
        auto nl = text.find('\n');
        PostOne(text.substr(0, nl), ++lineNumber, bridge, posted, false);
        // The last line has no newline. Without this break nl + 1 would wrap to 0, nothing would
        // be removed and the loop would never end.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return posted;
}

void JsonLinesHost::StartReader(FILE* in, HostBridge& bridge) {
    // An earlier reader must be joined first, because destroying a std::thread that is still
    // joinable ends the program.
    StopReader();
    reader_ = std::make_unique<Reader>();
    // The thread reads the descriptor directly, so anything stdio has already buffered from the
    // stream is not seen.
    int fd = fileno(in);
    Reader* r = reader_.get();
    // Polls with a short time-out so StopReader never waits on a blocking read.
    r->thread = std::thread([r, fd, &bridge] {
        std::string pending;
        int lineNumber = 0, posted = 0;
        char buf[4096];
        bool ended = false;
        bool overlong = false;  // inside a line already refused for its length: skip to its end
        while (!r->stop.load()) {
            pollfd p{fd, POLLIN, 0};
            int ready = ::poll(&p, 1, 100);
            // An interrupted poll is no failure: it falls through to the next line and the loop
            // tries again, as it does after a time-out.
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // Zero is end of file; a read error is treated the same way, so an unfinished last
            // line is still handled below.
            if (n <= 0) {
                ended = true;
                break;
            }
            std::string_view chunk(buf, static_cast<size_t>(n));
            if (overlong) {
                const size_t nl = chunk.find('\n');
                if (nl == std::string_view::npos) continue;
                overlong = false;
                chunk.remove_prefix(nl + 1);
            }
            // The bytes kept from earlier chunks hold no newline, so the search starts after them
            // and a long line isn't scanned again for each chunk. With "abc" pending and "d\nef"
            // read, it starts at 3, posts "abcd" and keeps "ef".
            const size_t scanned = pending.size();
            pending.append(chunk);
            size_t start = 0, nl;
            while ((nl = pending.find('\n', std::max(start, scanned))) != std::string::npos) {
                PostOne(std::string_view(pending).substr(start, nl - start), ++lineNumber, bridge, posted, true);
                start = nl + 1;
            }
            pending.erase(0, start);
            // Complete lines are gone by now, so this measures only the unfinished tail. The
            // refused line gets its number here, which is why skipping the rest of it doesn't
            // count again.
            if (pending.size() > kMaxLineBytes) {
                bridge.PostWarning("host input line " + std::to_string(++lineNumber) + " refused: longer than " +
                                   std::to_string(kMaxLineBytes) + " bytes");
                pending.clear();
                overlong = true;
            }
        }
        if (ended && !overlong && !pending.empty()) PostOne(pending, ++lineNumber, bridge, posted, true);  // last line, no newline
    });
}

// Does nothing without a reader, so the destructor and StartReader can call it freely. An idle
// thread sees the flag when its poll times out, so the join usually takes at most about 100 ms.
void JsonLinesHost::StopReader() {
    if (!reader_) return;
    reader_->stop = true;
    if (reader_->thread.joinable()) reader_->thread.join();
    reader_.reset();
}

// ---- recording and callback hosts -------------------------------------------------------------

std::vector<std::string> RecordingHost::names() const {
    std::vector<std::string> out;
    out.reserve(calls.size());
    for (const auto& c : calls) out.push_back(c.name);
    return out;
}

void CallbackHost::Call(std::string_view name) {
    if (fn_) fn_(std::string(name).c_str(), nullptr, user_);
}

void CallbackHost::Call(std::string_view name, std::string_view arg) {
    // The views need not end in a zero byte, so both are copied into strings first. Those
    // temporaries die when the call returns, so a callback that needs the text later must copy it.
    if (fn_) fn_(std::string(name).c_str(), std::string(arg).c_str(), user_);
}

}  // namespace skymap
