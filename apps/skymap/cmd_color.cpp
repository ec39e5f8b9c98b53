// `skymap color TEXT [--saturation M]`: the star colour of a spectral type text as one JSON line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/skymap/command.h"
#include "sky/StarColorConverter.h"

namespace skymap::app {
namespace {

constexpr const char* kColorUsage = "color TEXT [--saturation M]";

int Usage() {
    std::fprintf(stderr, "usage: skymap %s\n", kColorUsage);
    return kExitUsage;
}

int ColorCommand(int argc, char** argv) {
    const char* text = nullptr;
    float saturation = StarColorConverter::DefaultSaturationMultiplier;
    bool saturationSeen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--saturation") == 0) {
            if (saturationSeen || i + 1 >= argc) return Usage();
            const char* value = argv[++i];
            char* end = nullptr;
            const float v = std::strtof(value, &end);
            if (!*value || *end != '\0' || !std::isfinite(v)) return Usage();
            saturation = v;
            saturationSeen = true;
        } else if (!text) {
            text = argv[i];
        } else {
            return Usage();
        }
    }
    if (!text) return Usage();
    const Color c = StarColorConverter::GetColorFromSpectralType(text, saturation);
    std::printf("{\"r\":%.9g,\"g\":%.9g,\"b\":%.9g,\"a\":%.9g}\n", c.r, c.g, c.b, c.a);
    return 0;
}

}  // namespace

SKYMAP_COMMAND("color", ColorCommand, kColorUsage);

}  // namespace skymap::app
