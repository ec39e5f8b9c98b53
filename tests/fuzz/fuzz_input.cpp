// libFuzzer target: the streams an embedding app feeds the module through the C interface —
// touches (any finger, any phase, any position, NaN and infinity included), keys, screen sizes,
// attitude, compass heading and location fixes — interleaved with frames. Input: records of one
// kind byte and eight value bytes.
#include <cstring>

#include "module_harness.h"

namespace {
float F(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
int I(const std::uint8_t* p) {
    int v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = skymap::fuzz::ModuleHarness::Get();
    skymap_module* m = h.module;
    int frames = 0;
    for (size_t at = 0; at + 9 <= size && frames < 64; at += 9) {
        const std::uint8_t kind = data[at];
        const std::uint8_t* v = data + at + 1;
        switch (kind % 10) {
            // Touches most often: a finger id in a small range so gestures form.
            case 0: case 1: case 2:
                skymap_feed_touch(m, v[0] % 4 - (v[0] > 250 ? 10 : 0), (kind >> 4) % 5 - (kind > 0xF0 ? 1 : 0),
                                  F(v), F(v + 4));
                break;
            case 3: {
                // Positions on the screen as small integers, so the touches land on the interface.
                const float x = float((v[0] | v[1] << 8) % 1400), y = float((v[2] | v[3] << 8) % 800);
                skymap_feed_touch(m, v[4] % 3, v[5] % 4, x, y);
                break;
            }
            case 4: skymap_feed_key(m, I(v) % 512, v[4] & 1); break;
            case 5: skymap_feed_screen_size(m, I(v) % 5000, I(v + 4) % 5000); break;
            case 6: skymap_feed_attitude(m, F(v), F(v + 4), float(v[0]) / 255.f, 0.5f); break;
            case 7: skymap_feed_heading(m, F(v), F(v + 4)); break;
            case 8: skymap_feed_location(m, double(F(v)), double(F(v + 4))); break;
            default:
                h.Frames(1 + v[0] % 3);
                frames += 1 + v[0] % 3;
                m = h.module;
                break;
        }
    }
    h.Frames(1);
    return 0;
}
