// Text without a rasteriser, shared by every platform's Font: the glyph atlas's packing, UTF-8
// decoding, rich-text colour runs and line layout over a Font's glyph metrics.
#include "platform/render/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace skymap {

Font* Font::Default(std::string* error) {
    static std::string failure;
    static const std::unique_ptr<Font> font = OpenDefault(&failure);
    if (!font && error) *error = failure;
    return font.get();
}

bool Font::AllocateAtlas(std::string* error) {
    atlas_.reset(static_cast<std::uint8_t*>(std::calloc(std::size_t(kAtlasSize) * kAtlasSize, 1)));
    if (!atlas_) {
        if (error) *error = "no memory for the glyph atlas";
        return false;
    }
    // A solid texel in the corner lets untextured quads share the text atlas.
    atlas_[0] = 255;
    return true;
}

void Font::PlaceGlyph(Glyph& g, const std::uint8_t* rows, std::ptrdiff_t pitch, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (penX_ + w + 1 > kAtlasSize) {
        penX_ = 1;
        penY_ += rowHeight_ + 1;
        rowHeight_ = 0;
    }
    if (penY_ + h + 1 > kAtlasSize) {
        if (!fullReported_) std::fprintf(stderr, "font: glyph atlas full, further glyphs are blank\n");
        fullReported_ = true;
        return;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(&atlas_[std::size_t(penY_ + y) * kAtlasSize + penX_], rows + y * pitch, std::size_t(w));
    g.width = w;
    g.height = h;
    g.u0 = float(penX_) / kAtlasSize;
    g.v0 = float(penY_) / kAtlasSize;
    g.u1 = float(penX_ + w) / kAtlasSize;
    g.v1 = float(penY_ + h) / kAtlasSize;
    penX_ += w + 1;
    rowHeight_ = std::max(rowHeight_, h);
    ++version_;
}

void DecodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    std::size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += std::size_t(len);
    }
}

std::uint32_t PackRgba(float r, float g, float b, float a) {
    auto q = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return q(r) | (q(g) << 8) | (q(b) << 16) | (q(a) << 24);
}

namespace {
bool ParseHexColour(std::string_view v, std::uint32_t& rgba) {
    if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return false;
    std::uint32_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        unsigned value = 0;
        for (int d = 0; d < 2; ++d) {
            char c = v[1 + k * 2 + d];
            int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (x < 0) return false;
            value = value * 16 + unsigned(x);
        }
        bytes[k] = value;
    }
    rgba = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
    return true;
}

bool NamedColour(std::string_view v, std::uint32_t& rgba) {
    struct Named { const char* name; const char* hex; };
    static const Named kNames[] = {
        {"white", "#ffffff"}, {"black", "#000000"}, {"red", "#ff0000"}, {"green", "#008000"},
        {"blue", "#0000ff"}, {"yellow", "#ffff00"}, {"cyan", "#00ffff"}, {"magenta", "#ff00ff"},
        {"grey", "#808080"}, {"gray", "#808080"}, {"orange", "#ffa500"}, {"lime", "#00ff00"},
    };
    for (const auto& n : kNames)
        if (v == n.name) return ParseHexColour(n.hex, rgba);
    return false;
}

std::uint32_t ScaleAlpha(std::uint32_t rgba, std::uint32_t base) {
    std::uint32_t a = ((rgba >> 24) * (base >> 24) + 127) / 255;
    return (rgba & 0x00FFFFFFu) | (a << 24);
}
}  // namespace

void ParseRichText(std::string_view text, std::uint32_t baseRgba, bool richText, std::vector<RichChar>& out) {
    out.clear();
    thread_local std::u32string cps;
    thread_local std::vector<std::uint32_t> stack;
    DecodeUtf8(text, cps);
    stack.assign(1, baseRgba);
    auto tagAt = [&](std::size_t i, std::string& tag) -> std::size_t {  // length of a tag at i, or 0
        if (cps[i] != U'<') return 0;
        std::size_t j = i + 1;
        tag.clear();
        while (j < cps.size() && cps[j] != U'>' && cps[j] != U'<' && j - i < 40) {
            if (cps[j] > 0x7F) return 0;
            tag.push_back(char(cps[j]));
            ++j;
        }
        if (j >= cps.size() || cps[j] != U'>') return 0;
        return j - i + 1;
    };
    thread_local std::string tag;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (richText) {
            if (std::size_t len = tagAt(i, tag)) {
                std::uint32_t c = 0;
                bool known = true;
                if (tag.rfind("color=", 0) == 0) {
                    std::string_view v = std::string_view(tag).substr(6);
                    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                        v = v.substr(1, v.size() - 2);
                    if (ParseHexColour(v, c) || NamedColour(v, c))
                        stack.push_back(ScaleAlpha(c, baseRgba));
                    else
                        known = false;
                } else if (tag == "/color") {
                    if (stack.size() > 1) stack.pop_back();
                } else if (!(tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" ||
                             tag.rfind("size=", 0) == 0)) {
                    known = false;
                }
                if (known) {
                    i += len - 1;
                    continue;
                }
            }
        }
        out.push_back(RichChar{cps[i], stack.back()});
    }
}

TextExtent LayoutText(Font& font, const std::vector<RichChar>& chars, const TextLayoutSettings& s,
                      std::vector<GlyphQuad>& out) {
    out.clear();
    const float scale = s.size / float(font.rasterSize());
    const float lineH = font.lineHeight() * scale * s.lineSpacing;
    // First pass: break into lines (index ranges) and measure them.
    struct Line { std::size_t begin, end; float width; };
    thread_local std::vector<Line> lines;
    lines.clear();
    std::size_t begin = 0;
    float width = 0;
    std::size_t lastSpace = std::size_t(-1);
    float widthAtSpace = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t cp = chars[i].codePoint;
        if (cp == U'\n') {
            lines.push_back({begin, i, width});
            begin = i + 1;
            width = 0;
            lastSpace = std::size_t(-1);
            continue;
        }
        float adv = font.GetGlyph(cp).advance * scale;
        if (s.wrapWidth > 0 && width + adv > s.wrapWidth && i > begin) {
            // Latin words break at their last space; CJK text may break anywhere.
            if (lastSpace != std::size_t(-1) && lastSpace > begin) {
                lines.push_back({begin, lastSpace, widthAtSpace});
                begin = lastSpace + 1;
                width = 0;
                for (std::size_t k = begin; k < i; ++k) width += font.GetGlyph(chars[k].codePoint).advance * scale;
            } else {
                lines.push_back({begin, i, width});
                begin = i;
                width = 0;
            }
            lastSpace = std::size_t(-1);
        }
        if (cp == U' ') {
            lastSpace = i;
            widthAtSpace = width;
        }
        width += adv;
    }
    lines.push_back({begin, chars.size(), width});

    TextExtent extent;
    for (const auto& l : lines) extent.width = std::max(extent.width, l.width);
    extent.height = lineH * float(lines.size());
    float top = s.vAlign == 0 ? 0.f : s.vAlign == 1 ? extent.height * 0.5f : extent.height;
    float blockLeft = s.hAlign == 0 ? 0.f : s.hAlign == 1 ? -extent.width * 0.5f : -extent.width;
    float baseline = top - (font.ascender() * scale + (lineH - font.lineHeight() * scale) * 0.5f);
    for (const auto& l : lines) {
        float x = s.hAlign == 0 ? blockLeft : s.hAlign == 1 ? -l.width * 0.5f : -l.width;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            const Glyph& g = font.GetGlyph(chars[i].codePoint);
            if (g.width > 0) {
                GlyphQuad q;
                q.x0 = x + float(g.bearingX) * scale;
                q.x1 = q.x0 + float(g.width) * scale;
                q.y1 = baseline + float(g.bearingY) * scale;
                q.y0 = q.y1 - float(g.height) * scale;
                // Textures are uploaded bottom row first, so the atlas's v (down) becomes 1 − v here.
                q.u0 = g.u0; q.v0 = 1 - g.v1; q.u1 = g.u1; q.v1 = 1 - g.v0;
                q.rgba = chars[i].rgba;
                out.push_back(q);
            }
            x += g.advance * scale;
        }
        baseline -= lineH;
    }
    return extent;
}

}  // namespace skymap
