// FreeType rasterises, fontconfig finds the face; both are hidden behind Font.
#include "platform/render/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <unordered_map>

namespace skymap {

// Turns text into coloured, positioned quads over a glyph atlas that fills as characters are
// needed. ParseRichText decodes the UTF-8 and gives each character a colour, then LayoutText
// breaks the characters into lines and asks GetGlyph for metrics and atlas rectangles. GetGlyph
// caches by code point and rasterises on a miss, so laying out text can change the atlas; an
// upload meant for the returned quads has to come after the layout. The Impl here owns the
// FreeType handles and the cache, and releases the face before the library it came from.
struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::unordered_map<char32_t, Glyph> glyphs;
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Font::~Font() = default;

std::unique_ptr<Font> Font::Open(const std::string& path, int faceIndex, std::string* error) {
    std::unique_ptr<Font> font(new Font());
    font->impl_ = std::make_unique<Impl>();
    auto& impl = *font->impl_;
    if (FT_Init_FreeType(&impl.library) != 0) {
        if (error) *error = "FreeType could not start";
        return nullptr;
    }
    if (FT_New_Face(impl.library, path.c_str(), faceIndex, &impl.face) != 0) {
        if (error) *error = "font file cannot be opened: " + path;
        return nullptr;
    }
    FT_Set_Pixel_Sizes(impl.face, 0, kRasterSize);
    font->path_ = path;
    font->ascender_ = float(impl.face->size->metrics.ascender) / 64.f;
    font->descender_ = -float(impl.face->size->metrics.descender) / 64.f;
    font->lineHeight_ = float(impl.face->size->metrics.height) / 64.f;
    if (!font->AllocateAtlas(error)) return nullptr;
    return font;
}

std::unique_ptr<Font> Font::OpenDefault(std::string* error) {
    const char* family = "Noto Sans CJK SC";
    std::string path;
    int index = 0;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        // fontconfig always offers something; only a real Noto Sans CJK face will do for Chinese.
        if (match && FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
            std::strstr(reinterpret_cast<const char*>(matchedFamily), "Noto Sans CJK") &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            path = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    if (path.empty()) {
        if (error)
            *error = "font \"Noto Sans CJK SC\" not found through fontconfig (install the Debian package "
                     "fonts-noto-cjk)";
        return nullptr;
    }
    return Open(path, index, error);
}

bool Font::HasGlyph(char32_t cp) const { return FT_Get_Char_Index(impl_->face, cp) != 0; }

const Glyph& Font::GetGlyph(char32_t cp) {
    auto it = impl_->glyphs.find(cp);
    if (it != impl_->glyphs.end()) return it->second;
    Glyph g;
    FT_Face face = impl_->face;
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        g.advance = float(face->glyph->advance.x) / 64.f;
        g.bearingX = face->glyph->bitmap_left;
        g.bearingY = face->glyph->bitmap_top;
        PlaceGlyph(g, bm.buffer, bm.pitch, int(bm.width), int(bm.rows));
    }
    return impl_->glyphs.emplace(cp, g).first->second;
}

}  // namespace skymap
