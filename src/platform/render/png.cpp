// libpng's simplified API does the colour conversions; failures come back as text, never a crash.
#include "platform/render/png.h"

#include <png.h>

#include <cstring>

namespace skymap {
namespace {
bool Finish(png_image& img, ImageRGBA& out, const char* what, std::string* error, bool ok) {
    if (!ok || PNG_IMAGE_FAILED(img)) {
        if (error) *error = std::string(what) + ": " + img.message;
        png_image_free(&img);
        out = ImageRGBA{};
        return false;
    }
    return true;
}

bool ReadInto(png_image& img, ImageRGBA& out, const char* what, std::string* error) {
    img.format = PNG_FORMAT_RGBA;
    out.Resize(int(img.width), int(img.height));
    bool ok = png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr) != 0;
    return Finish(img, out, what, error, ok);
}
}  // namespace

bool ReadPng(const std::string& path, ImageRGBA& out, std::string* error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return Finish(img, out, path.c_str(), error, false);
    return ReadInto(img, out, path.c_str(), error);
}

bool ReadPngSize(const std::string& path, int& width, int& height, std::string* error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        if (error) *error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    width = int(img.width);
    height = int(img.height);
    png_image_free(&img);
    return width > 0 && height > 0;
}

bool DecodePng(const void* data, std::size_t size, ImageRGBA& out, std::string* error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return Finish(img, out, "png data", error, false);
    return ReadInto(img, out, "png data", error);
}

bool WritePng(const std::string& path, const ImageRGBA& image, std::string* error) {
    if (image.empty() || image.pixels.size() < std::size_t(image.width) * image.height * 4) {
        if (error) *error = path + ": empty image";
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(image.width);
    img.height = png_uint_32(image.height);
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&img, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        if (error) *error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

}  // namespace skymap
