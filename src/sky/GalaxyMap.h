// The Milky Way map as bytes: drawn from the committed outline, with nothing of the renderer, so
// the asset generator draws the very same map at build time that the module would draw itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skymap {

struct GalaxyMap {
    // It is blurred by about a degree, so 512 × 256 (0.7° a texel) keeps all it shows.
    static constexpr int Width = 512, Height = 256;
    // The outline (under assets/; tools/catalog writes it) and the map the build draws from it
    // (under the generated assets).
    static constexpr const char* OutlineFile = "Galaxy/milkyway.json";
    static constexpr const char* GeneratedFile = "Galaxy/MilkyWay.png";

    // The outline's five brightness levels ({"levels": [{"level": "ol1", "rings": [[[ra°, dec°],
    // …], …]}, …]}) filled and softened into one byte a texel: x = right ascension from 0h, rows
    // from declination +90 down. Empty when the text is not such a document.
    static std::vector<std::uint8_t> Draw(const std::string& outlineJson, int width, int height);
};

}  // namespace skymap
