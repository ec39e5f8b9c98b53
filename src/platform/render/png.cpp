// libpng's simplified API reads and does the colour conversions; writing goes row by row. Failures
// come back as text, never a crash.
#include "platform/render/png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace skymap {
namespace {
// Moves RGBA images between memory and PNG data, reporting failures through a bool and an optional
// message. Both decoders begin a read, which yields the size, and then share ReadInto for the
// pixels; Finish turns a failure into a message and an empty image, so no partial picture reaches
// the caller. Writing has one path: WritePng feeds its pixels as bands to WritePngRows, which owns
// the file, the libpng structures and the band buffer, while WriteRowsInto makes the calls that
// may jump out.
bool Finish(png_image& img, ImageRGBA& out, const char* what, std::string* error, bool ok) {
    // A libpng warning alone does not count as failure in this macro, so such a picture is still
    // accepted.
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
    // A row stride of 0 means tightly packed rows, which matches the layout of ImageRGBA. No
    // background colour is needed because the format keeps alpha.
    bool ok = png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr) != 0;
    return Finish(img, out, what, error, ok);
}
}  // namespace

bool ReadPng(const std::string& path, ImageRGBA& out, std::string* error) {
    png_image img;
    // libpng requires the struct to be zeroed and its version set before a read begins.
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
    // No finishing read follows to release the decoder's state, so it is freed here.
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
    // The buffer is checked against the stated size because the band copy below trusts width and
    // height for its offsets.
    if (image.empty() || image.pixels.size() < std::size_t(image.width) * image.height * 4) {
        if (error) *error = path + ": empty image";
        return false;
    }
    const std::size_t row = std::size_t(image.width) * 4;
    return WritePngRows(
        path, image.width, image.height,
        [&](int top, int count, std::uint8_t* out) {
            std::memcpy(out, image.pixels.data() + row * std::size_t(top), row * std::size_t(count));
            return true;
        },
        error);
}

namespace {
// libpng reports a failure by jumping back to the setjmp of the call it came from; the message is
// kept for the caller.
struct WriteFailure {
    // Starts empty, so a first character of 0 later means that libpng reported no message.
    char message[256] = {};
};
// libpng does not allow its error handler to return, hence the jump. The message is copied first,
// cut to 255 characters if longer.
void OnWriteError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<WriteFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}
// Without a handler of its own, libpng would print warnings to stderr.
void OnWriteWarning(png_structp, png_const_charp) {}

// Only C objects live here: a failure jumps back into this frame.
bool WriteRowsInto(FILE* file, png_structp png, png_infop info, int width, int height, const PngRowSource& rows,
                   std::uint8_t* band, int bandRows, bool* gaveUp) {
    // Must come before the first libpng call in this function, since an error in any of them lands
    // here. The buffer and handles belong to the caller, which releases them after either result.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t row = std::size_t(width) * 4;
    // The last band may be shorter: a height of 150 is asked for as 64, 64 and 22 rows.
    for (int top = 0; top < height; top += bandRows) {
        const int count = std::min(bandRows, height - top);
        if (!rows(top, count, band)) {
            *gaveUp = true;
            return false;
        }
        for (int y = 0; y < count; ++y) png_write_row(png, band + row * std::size_t(y));
    }
    png_write_end(png, info);
    return true;
}
}  // namespace

bool WritePngRows(const std::string& path, int width, int height, const PngRowSource& rows, std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = path + ": empty image";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    WriteFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnWriteError, OnWriteWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    constexpr int kBandRows = 64;
    std::vector<std::uint8_t> band(std::size_t(width) * 4 * kBandRows);
    bool gaveUp = false;
    const bool ok = info && WriteRowsInto(file, png, info, width, height, rows, band.data(), kBandRows, &gaveUp);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes the buffered data, so a full disk may show up only here; success needs both
    // results.
    const bool closed = std::fclose(file) == 0;
    if (ok && closed) return true;
    std::remove(path.c_str());  // no half-written picture left behind
    if (error) {
        *error = path + ": " + (gaveUp ? std::string("the picture could not be read")
                                : !info ? std::string("out of memory")
                                : failure.message[0] ? std::string(failure.message)
                                                     : std::string(std::strerror(errno)));
    }
    return false;
}

}  // namespace skymap
