// Pictures in a browser: the page's file package is decoded by the browser's own image decoder
// while it loads (emscripten's preload plugins), so reading a PNG is a copy of pixels already
// decoded. Nothing here writes pictures: a page has no file to write to.
#include "platform/render/png.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

namespace skymap {

namespace {

// The size of a decoded picture without copying its pixels (the texture is made lazily, its
// pixels read at the first upload).
EM_JS(int, skymap_web_picture_size, (const char* path, int* size), {
    const images = Module["preloadedImages"];
    const picture = images ? images[PATH_FS.resolve(UTF8ToString(path))] : null;
    if (!picture) return 0;
    HEAP32[size >> 2] = picture.width;
    HEAP32[(size >> 2) + 1] = picture.height;
    return 1;
});

bool Decoded(const std::string& path, ImageRGBA* out, int& width, int& height, std::string* error) {
    width = height = 0;
    char* pixels = emscripten_get_preloaded_image_data(path.c_str(), &width, &height);
    if (!pixels || width <= 0 || height <= 0) {
        std::free(pixels);
        if (error) *error = path + ": no decoded picture (missing from the page's package, or not a picture)";
        if (out) *out = ImageRGBA{};
        return false;
    }
    if (out) {
        out->Resize(width, height);
        std::memcpy(out->pixels.data(), pixels, out->pixels.size());
    }
    std::free(pixels);
    return true;
}
}  // namespace

bool ReadPng(const std::string& path, ImageRGBA& out, std::string* error) {
    int w = 0, h = 0;
    return Decoded(path, &out, w, h, error);
}

bool ReadPngSize(const std::string& path, int& width, int& height, std::string* error) {
    int size[2] = {0, 0};
    if (skymap_web_picture_size(path.c_str(), size) && size[0] > 0 && size[1] > 0) {
        width = size[0];
        height = size[1];
        return true;
    }
    return Decoded(path, nullptr, width, height, error);
}

bool DecodePng(const void*, std::size_t, ImageRGBA& out, std::string* error) {
    out = ImageRGBA{};
    if (error) *error = "PNG bytes cannot be decoded synchronously in a browser";
    return false;
}

bool WritePng(const std::string& path, const ImageRGBA&, std::string* error) {
    if (error) *error = path + ": a browser build writes no files";
    return false;
}

bool WritePngRows(const std::string& path, int, int, const PngRowSource&, std::string* error) {
    if (error) *error = path + ": a browser build writes no files";
    return false;
}

}  // namespace skymap
