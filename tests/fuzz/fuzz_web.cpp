// libFuzzer target: whatever the network answers — the user-star document, the elevation and
// place-name replies, the module's own server — with any status. Input: a status byte, then the
// body every web request of this input gets. Each input asks for a new user's stars and moves
// the device, so the replies are read, applied and stored (or refused) while the module runs.
#include <string>

#include "hud/DlgMenu_landscape.h"
#include "module_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = skymap::fuzz::ModuleHarness::Get();
    static unsigned user = 0;
    if (size == 0) return 0;
    const long statuses[] = {200, 200, 200, 404, 500, 0};
    const long status = statuses[data[0] % 6];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    h.reply = [status, body](const std::string&) {
        skymap::WebResult r;
        r.status = status;
        r.ok = status >= 200 && status < 300;
        r.text = body;
        if (!r.ok) r.error = status ? "HTTP " + std::to_string(status) : "no answer";
        return r;
    };
    const std::string uid = "fuzz-" + std::to_string(++user % 8);
    skymap_send_message(h.module, "sendUid", uid.c_str());
    const double lat = -60 + (data[0] * 7 % 120), lon = -170 + (data[0] * 13 % 340);
    skymap_feed_location(h.module, lat, lon);
    h.Frames(6);
    // A new position, as the location panel sets it: its elevation and place name are asked for.
    if (skymap::DlgMenu_landscape::Exists()) {
        auto& menu = skymap::DlgMenu_landscape::singleton();
        menu.SetPosInfo(float(lat), float(lon));
        menu.SetMap();
    }
    h.Frames(4);
    skymap_send_message(h.module, "serchByName", "天狼星");
    h.Frames(3);
    if (std::getenv("SKYMAP_FUZZ_SHOW_REQUESTS"))
        for (const auto& r : h.web.requests()) std::fprintf(stderr, "request %s\n", r.url.c_str());
    return 0;
}
