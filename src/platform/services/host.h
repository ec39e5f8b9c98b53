// The host application: messages in (a method name and one text argument, delivered between
// frames in arrival order to one receiver) and calls out by name through an IHost.
// Every outgoing call and every delivery is guarded: a failure is logged and the module goes on.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skymap {

struct HostMessage {
    std::string method;
    std::string arg;  // empty when the host sent none
};

class IHost {
public:
    virtual ~IHost() = default;
    virtual void Call(std::string_view name) = 0;
    virtual void Call(std::string_view name, std::string_view arg) = 0;
};

class HostBridge {
public:
    using Receiver = std::function<void(const HostMessage&)>;

    // The bridge the module and the platform share.
    static HostBridge& Current();

    void SetHost(IHost* host);  // not owned; null drops outgoing calls
    IHost* host() const { return host_; }
    void SetReceiver(Receiver receiver);

    // Any thread, any time; delivered by the next Deliver().
    void Post(HostMessage message);
    // Delivers the messages posted so far, in order; messages posted while delivering wait for
    // the next call. Called between frames.
    void Deliver();
    size_t pendingCount() const;
    // A warning from another thread, written by the next Deliver (the log is the main thread's).
    void PostWarning(std::string text);

    // Guarded outgoing calls; false when there is no host or the call failed (logged).
    bool Call(std::string_view name);
    bool Call(std::string_view name, std::string_view arg);

    void Reset();  // no host, no receiver, queue emptied (tests)

private:
    bool Guarded(std::string_view name, const std::function<void(IHost&)>& call);

    mutable std::mutex mutex_;
    std::vector<HostMessage> queue_;
    std::vector<HostMessage> delivering_;
    std::vector<std::string> warnings_;
    Receiver receiver_;
    IHost* host_ = nullptr;
};

// Appends text as a JSON string (quotes included): UTF-8 passes through unescaped, quote,
// backslash and control characters are escaped, invalid UTF-8 bytes become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
// True when `text` is one well-formed JSON value (for messages whose argument is a JSON record).
bool IsJsonText(std::string_view text);

// Outgoing calls as one JSON line each, {"call":"NAME","arg":"TEXT"} ("arg" only when the call
// has one); inbound lines {"method":"NAME","arg":"TEXT"} parsed and posted to a bridge.
class JsonLinesHost final : public IHost {
public:
    explicit JsonLinesHost(FILE* out);
    ~JsonLinesHost() override;

    void Call(std::string_view name) override;
    void Call(std::string_view name, std::string_view arg) override;

    static std::string FormatCall(std::string_view name, const std::string_view* arg);
    // One inbound line; nullopt (with the reason) when it is not a message. "arg" may be absent
    // or null (empty text); a number, boolean, object or array is passed on as its JSON text.
    // A line nested deeper than kMaxNesting arrays and objects is refused.
    static constexpr int kMaxNesting = 64;
    static std::optional<HostMessage> ParseLine(std::string_view line, std::string* why = nullptr);
    // Parses every line of text and posts the messages; bad lines are logged and skipped, blank
    // lines ignored. Returns the number posted.
    static int PostLines(std::string_view text, HostBridge& bridge);

    // Reads lines from in on a background thread until end of file or StopReader(). A line
    // longer than kMaxLineBytes is refused whole (an endless input cannot fill the memory).
    void StartReader(FILE* in, HostBridge& bridge);
    static constexpr size_t kMaxLineBytes = 1u << 20;
    void StopReader();

private:
    void Write(const std::string& line);

    struct Reader;
    FILE* out_;
    std::mutex writeMutex_;
    std::unique_ptr<Reader> reader_;
};

// Keeps every call, for tests.
struct RecordedCall {
    std::string name;
    std::optional<std::string> arg;
    bool operator==(const RecordedCall&) const = default;
};

class RecordingHost final : public IHost {
public:
    void Call(std::string_view name) override { calls.push_back({std::string(name), std::nullopt}); }
    void Call(std::string_view name, std::string_view arg) override {
        calls.push_back({std::string(name), std::string(arg)});
    }
    std::vector<std::string> names() const;
    std::vector<RecordedCall> calls;
};

// The C interface's host: a function of the embedding app; arg is null when the call has none.
class CallbackHost final : public IHost {
public:
    using Fn = void (*)(const char* method, const char* arg, void* user);
    CallbackHost(Fn fn, void* user) : fn_(fn), user_(user) {}
    void Call(std::string_view name) override;
    void Call(std::string_view name, std::string_view arg) override;

private:
    Fn fn_;
    void* user_;
};

}  // namespace skymap
