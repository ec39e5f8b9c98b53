// PNG read and write for textures, screenshots and generated assets (8-bit RGBA in memory).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skymap {

// Rows top to bottom, 4 bytes per pixel (R, G, B, A).
struct ImageRGBA {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    void Resize(int w, int h) { width = w; height = h; pixels.assign(std::size_t(w) * h * 4, 0); }
    std::uint8_t* At(int x, int y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    const std::uint8_t* At(int x, int y) const { return pixels.data() + (std::size_t(y) * width + x) * 4; }
};

// Any PNG colour type is expanded to RGBA8. False (and `error` filled) on a missing or broken file.
bool ReadPng(const std::string& path, ImageRGBA& out, std::string* error = nullptr);
// Only the size, from the header: nothing is inflated.
bool ReadPngSize(const std::string& path, int& width, int& height, std::string* error = nullptr);
bool DecodePng(const void* data, std::size_t size, ImageRGBA& out, std::string* error = nullptr);
bool WritePng(const std::string& path, const ImageRGBA& image, std::string* error = nullptr);
// The same for a picture whose rows are asked for in bands, top to bottom: `rows(top, count, out)`
// fills `out` with rows [top, top + count) and returns false to give up. Only one band is held at a
// time, so a screenshot need not be copied whole.
using PngRowSource = std::function<bool(int top, int count, std::uint8_t* out)>;
bool WritePngRows(const std::string& path, int width, int height, const PngRowSource& rows,
                  std::string* error = nullptr);

}  // namespace skymap
