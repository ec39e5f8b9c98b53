#include "platform/services/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "platform/core/log.h"

namespace skymap {
namespace {

TEST(JsonLinesHost, CallLineFormat) {
    struct Case {
        const char* name;
        const char* call;
        // An unset arg and an empty one are different calls: the first leaves the "arg" key out,
        // the second writes it as "".
        std::optional<std::string> arg;
        const char* line;
    };
    // In the invalid utf-8 case three bytes are bad: a stray ff, and e5 a4, the start of a
    // three-byte character cut short by y. Each becomes its own U+FFFD, so EF BF BD appears three
    // times between x and y.
    const Case cases[] = {
        {"no arg", "getFocus", std::nullopt, R"({"call":"getFocus"})"},
        {"empty arg", "playVoice", "", R"({"call":"playVoice","arg":""})"},
        {"chinese stays as is", "playVoice", "天狼星是夜空中最亮的恒星", R"({"call":"playVoice","arg":"天狼星是夜空中最亮的恒星"})"},
        {"quotes and backslash", "playVoice", R"(say "hi" \o/)", R"({"call":"playVoice","arg":"say \"hi\" \\o/"})"},
        {"control characters", "playVoice", std::string("a\nb\tc\x01", 6), R"({"call":"playVoice","arg":"a\nb\tc\u0001"})"},
        {"invalid utf-8 replaced", "playVoice", "x\xff\xe5\xa4y", "{\"call\":\"playVoice\",\"arg\":\"x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy\"}"},
        {"4-byte utf-8 kept", "playVoice", "\xF0\x9F\x8C\x9F", "{\"call\":\"playVoice\",\"arg\":\"\xF0\x9F\x8C\x9F\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string_view arg = c.arg ? std::string_view(*c.arg) : std::string_view();
        EXPECT_EQ(JsonLinesHost::FormatCall(c.call, c.arg ? &arg : nullptr), c.line);
        // Every line is valid JSON.
        EXPECT_FALSE(nlohmann::json::parse(c.line, nullptr, false).is_discarded());
    }
}

TEST(JsonLinesHost, WritesOneFlushedLinePerCall) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    JsonLinesHost host(out);
    HostBridge bridge;
    bridge.SetHost(&host);
    EXPECT_TRUE(bridge.Call("onInit"));
    EXPECT_TRUE(bridge.Call("playVoice", "猎户座"));
    // C requires a reposition between writing and reading on one stream, and the read has to start
    // at the first line.
    std::rewind(out);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    EXPECT_EQ(std::string(buf, n), "{\"call\":\"onInit\"}\n{\"call\":\"playVoice\",\"arg\":\"猎户座\"}\n");
    std::fclose(out);
}

TEST(JsonLinesHost, ParsesInboundLines) {
    struct Case {
        const char* line;
        std::optional<HostMessage> expected;
    };
    // A string arg is passed on without its quotes, and a missing or null one becomes empty. Other
    // values keep their JSON text, so the number arrives as "12.5" and the object as
    // {"isObserve":1}.
    const Case cases[] = {
        {R"({"method":"serchByName","arg":"天狼星"})", HostMessage{"serchByName", "天狼星"}},
        {R"({"arg":"x","method":"voiceDuration"})", HostMessage{"voiceDuration", "x"}},
        {R"({"method":"sendUid"})", HostMessage{"sendUid", ""}},
        {R"({"method":"sendUid","arg":null})", HostMessage{"sendUid", ""}},
        {R"({"method":"voiceDuration","arg":12.5})", HostMessage{"voiceDuration", "12.5"}},
        {R"({"method":"getFocus","arg":{"isObserve":1}})", HostMessage{"getFocus", R"({"isObserve":1})"}},
        {R"(  {"method":"quit"}  )", HostMessage{"quit", ""}},
        {R"({"method":"quit")", std::nullopt},
        {R"(["quit"])", std::nullopt},
        {R"({"arg":"x"})", std::nullopt},
        {R"({"method":5})", std::nullopt},
        {R"({"method":""})", std::nullopt},
        {"serchByName 天狼星", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string why;
        auto m = JsonLinesHost::ParseLine(c.line, &why);
        ASSERT_EQ(m.has_value(), c.expected.has_value());
        if (m) {
            EXPECT_EQ(m->method, c.expected->method);
            EXPECT_EQ(m->arg, c.expected->arg);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

// An "arg" nested 100 000 deep would overflow the stack when written back as text: refused before
// reading; at the limit it still passes, and brackets inside strings do not count.
TEST(JsonLinesHost, DeeplyNestedLineIsRefused) {
    auto nested = [](int levels, const std::string& inner) {
        return R"({"method":"getFocus","arg":)" + std::string(size_t(levels), '[') + inner +
               std::string(size_t(levels), ']') + "}";
    };
    std::string why;
    EXPECT_FALSE(JsonLinesHost::ParseLine(nested(100000, "1"), &why));
    EXPECT_EQ(why, "nested too deeply");
    // The line's own object is one level, so the arg may hold one fewer.
    const int most = JsonLinesHost::kMaxNesting - 1;
    auto atLimit = JsonLinesHost::ParseLine(nested(most, R"("[[[{{{\"[")"));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->arg, std::string(size_t(most), '[') + R"("[[[{{{\"[")" + std::string(size_t(most), ']'));
    EXPECT_FALSE(JsonLinesHost::ParseLine(nested(most + 1, "1")));
}

TEST(JsonLinesHost, PostLinesSkipsAndLogsBadLines) {
    HostBridge bridge;
    std::vector<HostMessage> got;
    bridge.SetReceiver([&](const HostMessage& m) { got.push_back(m); });
    LogCapture log;
    int posted = JsonLinesHost::PostLines(
        "{\"method\":\"sendUid\",\"arg\":\"7\"}\r\n\nnot json\n   \n{\"method\":\"serchByName\",\"arg\":\"M42\"}\n"
        "{\"method\":\"getFocus\",\"arg\":{\"isObserve\":1}",
        bridge);
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "line 3 refused"));
    // A line that is broken JSON still names the message it meant.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "line 6 (getFocus) refused"));
    bridge.Deliver();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].arg, "7");
    EXPECT_EQ(got[1].method, "serchByName");
}

TEST(JsonLinesHost, ReaderPostsLinesFromAPipeUntilItCloses) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* in = fdopen(fds[0], "r");
    HostBridge bridge;
    JsonLinesHost host(stdout);
    host.StartReader(in, bridge);
    const std::string text =
        "{\"method\":\"voiceEnable\"}\n{oops\n{\"method\":\"settingTips\",\"arg\":\"月球\"}\n{\"method\":\"quit\"}";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);  // the last line has no newline and still counts at end of input
    // The reader works on its own thread, so the test polls for up to 500 × 10 ms = 5 s and goes
    // on as soon as three messages are queued.
    for (int i = 0; i < 500 && bridge.pendingCount() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.StopReader();
    std::vector<std::string> methods;
    bridge.SetReceiver([&](const HostMessage& m) { methods.push_back(m.method + ":" + m.arg); });
    LogCapture log;  // the reader thread's warning is written on this thread, by Deliver
    bridge.Deliver();
    EXPECT_EQ(methods, (std::vector<std::string>{"voiceEnable:", "settingTips:月球", "quit:"}));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "line 2"));
    std::fclose(in);
}

TEST(JsonLinesHost, ReaderRefusesAnEndlessLineAndGoesOn) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* in = fdopen(fds[0], "r");
    HostBridge bridge;
    JsonLinesHost host(stdout);
    host.StartReader(in, bridge);
    // Twice the limit without a newline, then a good line: the long one is refused whole.
    const std::string block(64 * 1024, 'x');
    // A write to a full pipe blocks, so this loop gets to its end only if the reader keeps
    // draining a line that is already too long.
    for (size_t sent = 0; sent < 2 * JsonLinesHost::kMaxLineBytes; sent += block.size())
        ASSERT_EQ(write(fds[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
    const std::string tail = "\n{\"method\":\"quit\"}\n";
    ASSERT_EQ(write(fds[1], tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    close(fds[1]);
    for (int i = 0; i < 500 && bridge.pendingCount() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.StopReader();
    std::vector<std::string> methods;
    bridge.SetReceiver([&](const HostMessage& m) { methods.push_back(m.method); });
    LogCapture log;
    bridge.Deliver();
    EXPECT_EQ(methods, (std::vector<std::string>{"quit"}));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "line 1 refused: longer than"));
    std::fclose(in);
}

TEST(HostBridge, DeliversBetweenFramesInOrderAndSurvivesAFailingReceiver) {
    HostBridge bridge;
    std::vector<std::string> got;
    bridge.Post({"sendUid", "1"});  // before any receiver: kept
    bridge.Deliver();
    EXPECT_EQ(bridge.pendingCount(), 1u);

    bridge.SetReceiver([&](const HostMessage& m) {
        got.push_back(m.method);
        if (m.method == "bad") throw std::runtime_error("receiver broke");
        if (m.method == "serchByName") bridge.Post({"late", ""});  // waits for the next delivery
    });
    bridge.Post({"bad", ""});
    bridge.Post({"serchByName", "M31"});
    EXPECT_TRUE(got.empty());  // nothing runs until the frame boundary

    LogCapture log;
    // The queue holds sendUid, bad and serchByName. The throw from bad is caught and logged inside
    // Deliver, so serchByName still arrives. The late message it posts stays queued, leaving one
    // pending, so a receiver that answers with new posts cannot keep Deliver from returning.
    bridge.Deliver();
    EXPECT_EQ(got, (std::vector<std::string>{"sendUid", "bad", "serchByName"}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "receiver broke"));
    EXPECT_EQ(bridge.pendingCount(), 1u);
    bridge.Deliver();
    EXPECT_EQ(got.back(), "late");
}

// One overload throws a std::exception and the other an int, so the bridge has to catch both
// kinds; a handler for std::exception alone would let the 42 through.
class ThrowingHost final : public IHost {
public:
    void Call(std::string_view) override { throw std::runtime_error("activity gone"); }
    void Call(std::string_view, std::string_view) override { throw 42; }
};

TEST(HostBridge, FailingOrMissingHostIsLoggedAndSurvived) {
    HostBridge bridge;
    LogCapture log;
    EXPECT_FALSE(bridge.Call("onInit"));  // no host yet
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "onInit"));

    ThrowingHost throwing;
    // The bridge is given a bare pointer, so the host must stay alive for as long as calls go
    // through it.
    bridge.SetHost(&throwing);
    EXPECT_FALSE(bridge.Call("goHome"));
    EXPECT_FALSE(bridge.Call("playVoice", "x"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "goHome failed: activity gone"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "playVoice failed"));

    RecordingHost rec;
    bridge.SetHost(&rec);
    EXPECT_TRUE(bridge.Call("stopVoice"));
    EXPECT_TRUE(bridge.Call("playVoice", "天狼星"));
    EXPECT_EQ(rec.calls, (std::vector<RecordedCall>{{"stopVoice", std::nullopt}, {"playVoice", "天狼星"}}));
}

TEST(CallbackHost, PassesNullForACallWithoutArgument) {
    std::vector<std::string> seen;
    // The lambda captures nothing; seen travels as the user pointer and is cast back inside. A
    // call without argument gives a null arg, which must be tested before use, while "" gives a
    // non-null empty string.
    CallbackHost host(
        [](const char* method, const char* arg, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(method) + "|" + (arg ? arg : "<null>"));
        },
        &seen);
    host.Call("onInit");
    host.Call("playVoice", "");
    EXPECT_EQ(seen, (std::vector<std::string>{"onInit|<null>", "playVoice|"}));
}

}  // namespace
}  // namespace skymap
