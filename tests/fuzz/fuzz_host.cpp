// libFuzzer target: host messages with arbitrary text reach the running module through the C
// interface. Input: messages separated by NUL bytes; each one's first byte picks a method of the
// entry (or, past the list, takes the text up to the first space as the method name), the rest is
// its argument. The module must neither crash nor stop running.
#include <string>
#include <string_view>

#include "module_harness.h"

namespace {
const char* const kMethods[] = {"getFocus",   "serchByName", "sendUid",    "voiceDuration", "voicePause",
                                "voiceEnable", "settingTips", "onAudioEnd", "showFPS",       "setLandscape",
                                "setPortrait"};
constexpr size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = skymap::fuzz::ModuleHarness::Get();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    int sent = 0;
    while (!rest.empty() && sent < 16) {
        const size_t end = rest.find('\0');
        std::string_view message = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (message.empty()) continue;
        const unsigned pick = static_cast<unsigned char>(message[0]);
        message.remove_prefix(1);
        std::string method, arg;
        if (pick % (kMethodCount + 1) < kMethodCount) {
            method = kMethods[pick % (kMethodCount + 1)];
            arg = std::string(message);
        } else {
            const size_t space = message.find(' ');
            method = std::string(message.substr(0, space));
            if (space != std::string_view::npos) arg = std::string(message.substr(space + 1));
        }
        // Quitting is the host's way to end the session; it is tested on its own.
        if (method == "quit") continue;
        skymap_send_message(h.module, method.c_str(), arg.c_str());
        ++sent;
        h.Frames(1);
    }
    h.Frames(2);
    return 0;
}
