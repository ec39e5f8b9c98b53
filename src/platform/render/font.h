// Text for the sky and the interface: one FreeType face (Noto Sans CJK SC, found through fontconfig)
// rasterised on demand into a single-channel glyph atlas, rich-text colour runs, and line layout.
// The atlas only grows; a glyph is rasterised once per run of the program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skymap {

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;   // atlas rectangle, v down
    int width = 0, height = 0;              // bitmap size in raster pixels
    int bearingX = 0, bearingY = 0;         // pen to bitmap's left and top edge
    float advance = 0;                      // raster pixels
};

class Font {
public:
    ~Font();
    // The module's font ("Noto Sans CJK SC" through fontconfig). Null, with a message naming the missing
    // font, when it is not installed; the message is the same on every call.
    static Font* Default(std::string* error = nullptr);
    static std::unique_ptr<Font> Open(const std::string& path, int faceIndex, std::string* error = nullptr);

    // Glyph of a code point, rasterised into the atlas on first use. A code point the face lacks gives
    // the face's missing glyph; a full atlas gives an empty glyph (advance kept) and one log line.
    const Glyph& GetGlyph(char32_t codePoint);
    bool HasGlyph(char32_t codePoint) const;

    int rasterSize() const { return kRasterSize; }      // pixel size glyphs are rasterised at
    float ascender() const { return ascender_; }        // raster pixels above the baseline
    float descender() const { return descender_; }      // raster pixels below (positive)
    float lineHeight() const { return lineHeight_; }

    // R8 atlas, rows top to bottom. `atlasVersion` grows whenever new glyphs were written.
    int atlasSize() const { return kAtlasSize; }
    const std::uint8_t* atlasPixels() const { return atlas_.get(); }
    std::uint32_t atlasVersion() const { return version_; }
    // Rows [0, atlasUsedRows()) hold every glyph so far (the rest are empty); new glyphs are only
    // written at rows from atlasOpenRow() on, so an upload can start there.
    int atlasUsedRows() const { return std::min(kAtlasSize, penY_ + rowHeight_ + 1); }
    int atlasOpenRow() const { return penY_; }
    const std::string& path() const { return path_; }

    static constexpr int kRasterSize = 48;
    static constexpr int kAtlasSize = 2048;

private:
    Font() = default;
    // The platform's own search for the module's font, run once by Default().
    static std::unique_ptr<Font> OpenDefault(std::string* error);
    // Allocates the zeroed atlas with its solid corner texel; false, with a message, without memory.
    bool AllocateAtlas(std::string* error);
    // Copies a w x h coverage bitmap (rows `pitch` bytes apart) into the atlas's next free spot and
    // sets g's rectangle; a full atlas leaves g blank (one log line for the whole run).
    void PlaceGlyph(Glyph& g, const std::uint8_t* rows, std::ptrdiff_t pitch, int w, int h);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    // Zeroed by the system as pages are first touched: rows no glyph reaches cost no memory.
    struct FreeAtlas {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], FreeAtlas> atlas_;
    std::uint32_t version_ = 1;
    int penX_ = 1, penY_ = 1, rowHeight_ = 0;
    bool fullReported_ = false;
    float ascender_ = 0, descender_ = 0, lineHeight_ = 0;
};

// UTF-8 to code points; a broken sequence gives U+FFFD and decoding goes on.
void DecodeUtf8(std::string_view text, std::u32string& out);

// One character of a rich text with the colour it is drawn in (RGBA8, packed r | g<<8 | b<<16 | a<<24).
struct RichChar {
    char32_t codePoint;
    std::uint32_t rgba;
};
std::uint32_t PackRgba(float r, float g, float b, float a);
// Parses `<color=#RRGGBB>`, `<color=#RRGGBBAA>`, `<color=name>` (nested, closed by `</color>`), and drops
// `<b>`, `<i>`, `<size=N>` and their closing tags. Text that is not a well-formed tag is kept as written.
// The base colour's alpha multiplies every run. With `richText` false the text is taken literally.
void ParseRichText(std::string_view text, std::uint32_t baseRgba, bool richText, std::vector<RichChar>& out);

// Glyph quads in layout units (y up), relative to the alignment point described below; v is the
// texture coordinate of an upload that starts at the bottom row (as every Texture2D is uploaded).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    std::uint32_t rgba;
};
struct TextLayoutSettings {
    float size = 14;            // em size in layout units
    int hAlign = 0;             // 0 left, 1 centre, 2 right
    int vAlign = 0;             // 0 top, 1 middle, 2 bottom
    float lineSpacing = 1;
    float wrapWidth = 0;        // 0: no wrapping
};
// The alignment point is the box corner/edge/centre named by the alignment: for (left, top) the text
// hangs below and to the right of (0, 0). `out` is cleared first; returns the laid-out width and height.
struct TextExtent { float width = 0, height = 0; };
TextExtent LayoutText(Font& font, const std::vector<RichChar>& chars, const TextLayoutSettings& settings,
                      std::vector<GlyphQuad>& out);

}  // namespace skymap
