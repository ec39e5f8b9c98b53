// The browser rasterises the text: each glyph is drawn once with Canvas 2D in the page's own
// sans-serif CJK font (the system's Noto/PingFang/Source Han), its coverage copied into the atlas.
#include "platform/render/font.h"

#include <emscripten.h>

#include <unordered_map>

namespace skymap {

namespace {

// Font metrics at `px`: ascender, descender (positive), line height, in the given array.
EM_JS(int, skymap_web_font_metrics, (int px, float* out), {
    const c = (typeof OffscreenCanvas !== "undefined") ? new OffscreenCanvas(4, 4) : document.createElement("canvas");
    const g = c.getContext("2d", { willReadFrequently: true });
    if (!g) return 0;
    g.font = px + "px " + (Module.skymapFontFamily || "sans-serif");
    const m = g.measureText("\u56fdHg");
    const asc = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : px * 0.88;
    const desc = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : px * 0.12;
    HEAPF32[(out >> 2) + 0] = asc;
    HEAPF32[(out >> 2) + 1] = desc;
    HEAPF32[(out >> 2) + 2] = Math.max(asc + desc, px * 1.2);
    Module.skymapGlyphCanvas = c;
    Module.skymapGlyphContext = g;
    Module.skymapGlyphPx = px;
    return 1;
});

// Draws one code point; writes advance, bearing x, bearing y, width, height into `box` and the
// coverage (one byte a pixel, rows top to bottom) into `pixels` (up to `capacity` bytes).
EM_JS(int, skymap_web_font_glyph, (int codePoint, float* box, unsigned char* pixels, int capacity), {
    const g = Module.skymapGlyphContext;
    if (!g) return 0;
    const px = Module.skymapGlyphPx;
    const text = String.fromCodePoint(codePoint);
    g.font = px + "px " + (Module.skymapFontFamily || "sans-serif");
    const m = g.measureText(text);
    const left = Math.floor(-m.actualBoundingBoxLeft);
    const right = Math.ceil(m.actualBoundingBoxRight);
    const top = Math.ceil(m.actualBoundingBoxAscent);
    const bottom = Math.ceil(m.actualBoundingBoxDescent);
    const w = Math.max(0, right - left) + 2, h = Math.max(0, top + bottom) + 2;
    HEAPF32[(box >> 2) + 0] = m.width;
    HEAPF32[(box >> 2) + 1] = left - 1;
    HEAPF32[(box >> 2) + 2] = top + 1;
    if (right - left <= 0 || top + bottom <= 0 || w * h > capacity) {
        HEAPF32[(box >> 2) + 3] = 0;
        HEAPF32[(box >> 2) + 4] = 0;
        return 1;
    }
    const c = Module.skymapGlyphCanvas;
    if (c.width < w || c.height < h) {
        c.width = Math.max(c.width, w);
        c.height = Math.max(c.height, h);
    }
    g.font = px + "px " + (Module.skymapFontFamily || "sans-serif");
    g.clearRect(0, 0, c.width, c.height);
    g.fillStyle = "#fff";
    g.textBaseline = "alphabetic";
    g.fillText(text, 1 - left, top + 1);
    const data = g.getImageData(0, 0, w, h).data;
    for (let i = 0, n = w * h; i < n; ++i) HEAPU8[pixels + i] = data[i * 4 + 3];
    HEAPF32[(box >> 2) + 3] = w;
    HEAPF32[(box >> 2) + 4] = h;
    return 1;
});

}  // namespace

struct Font::Impl {
    std::unordered_map<char32_t, Glyph> glyphs;
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(std::size_t(4) * kRasterSize * 4 * kRasterSize);
};

Font::~Font() = default;

std::unique_ptr<Font> Font::Open(const std::string& path, int, std::string* error) {
    std::unique_ptr<Font> font(new Font());
    font->impl_ = std::make_unique<Impl>();
    float metrics[3] = {0, 0, 0};
    if (!skymap_web_font_metrics(kRasterSize, metrics)) {
        if (error) *error = "the browser offers no Canvas 2D context for text";
        return nullptr;
    }
    font->path_ = path;
    font->ascender_ = metrics[0];
    font->descender_ = metrics[1];
    font->lineHeight_ = metrics[2];
    if (!font->AllocateAtlas(error)) return nullptr;
    return font;
}

std::unique_ptr<Font> Font::OpenDefault(std::string* error) { return Open("canvas:sans-serif", 0, error); }

// The browser falls back through its fonts for any character, so every code point has a glyph.
bool Font::HasGlyph(char32_t) const { return true; }

const Glyph& Font::GetGlyph(char32_t cp) {
    auto it = impl_->glyphs.find(cp);
    if (it != impl_->glyphs.end()) return it->second;
    Glyph g;
    float box[5] = {0, 0, 0, 0, 0};
    auto& px = impl_->scratch;
    if (skymap_web_font_glyph(int(cp), box, px.data(), int(px.size()))) {
        g.advance = box[0];
        g.bearingX = int(box[1]);
        g.bearingY = int(box[2]);
        const int w = int(box[3]), h = int(box[4]);
        PlaceGlyph(g, px.data(), w, w, h);
    }
    return impl_->glyphs.emplace(cp, g).first->second;
}

}  // namespace skymap
