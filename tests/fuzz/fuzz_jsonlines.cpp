// libFuzzer target: the desktop's host input, JSON lines read from standard input. Each line is
// read as a message (nested arrays and objects, broken JSON, any bytes) and posted to a bridge
// that delivers it; nothing may crash, however deep the nesting.
#include <cstdint>
#include <string_view>

#include "platform/services/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static skymap::HostBridge bridge;
    static std::size_t delivered = 0;
    bridge.SetReceiver([](const skymap::HostMessage& m) { delivered += m.method.size() + m.arg.size(); });
    skymap::JsonLinesHost::PostLines(text, bridge);
    bridge.Deliver();
    return 0;
}
