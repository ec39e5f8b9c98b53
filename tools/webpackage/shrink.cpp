// Halves pictures larger than a given size, in place, for the browser's package: a phone's page
// loads every picture before its first frame, and the deep-sky pictures are most of its bytes.
// Usage: skymap_shrink_pictures MAX_SIDE FILE.png...   (a picture with a side over MAX_SIDE is
// halved, again if need be; colours are averaged weighted by alpha, so edges keep no dark fringe).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/render/png.h"

namespace {

skymap::ImageRGBA Half(const skymap::ImageRGBA& in) {
    skymap::ImageRGBA out;
    out.Resize(std::max(1, in.width / 2), std::max(1, in.height / 2));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            double rgb[3] = {0, 0, 0}, alpha = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p = in.At(std::min(in.width - 1, 2 * x + dx), std::min(in.height - 1, 2 * y + dy));
                    const double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) rgb[c] += p[c] * a;
                    alpha += a;
                }
            }
            std::uint8_t* q = out.At(x, y);
            for (int c = 0; c < 3; ++c) q[c] = std::uint8_t(alpha > 0 ? rgb[c] / alpha + 0.5 : 0);
            q[3] = std::uint8_t(alpha / 4 * 255 + 0.5);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: skymap_shrink_pictures MAX_SIDE FILE.png...\n");
        return 64;
    }
    const int maxSide = std::atoi(argv[1]);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        skymap::ImageRGBA img;
        std::string error;
        if (!skymap::ReadPng(argv[i], img, &error)) {
            std::fprintf(stderr, "skymap_shrink_pictures: %s\n", error.c_str());
            ++failed;
            continue;
        }
        if (img.width <= maxSide && img.height <= maxSide) continue;
        while (img.width > maxSide || img.height > maxSide) img = Half(img);
        if (!skymap::WritePng(argv[i], img, &error)) {
            std::fprintf(stderr, "skymap_shrink_pictures: %s\n", error.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
