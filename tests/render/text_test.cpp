// Text: the CJK font, rich-text colour runs, and glyphs reaching the frame.
#include "platform/render/font.h"
#include "render_fixture.h"

#include <cstdlib>

namespace skymap::test {
namespace {

// Opaque white is the base colour that the tests pass to the parser, so a run showing it has taken
// no colour from a tag.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFF0000FFu;     // packed r | g<<8 | b<<16 | a<<24
constexpr std::uint32_t kGreen = 0xFF00FF00u;

TEST(RichText, ColourTagsMakeRuns) {
    // `plain` and `colours` run in parallel, one colour per code point that survives parsing. A
    // rejected tag survives whole: `<color=#GG0000>` is 15 characters, and with the `x` that makes
    // the 16 whites of that case.
    struct Case { const char* name; const char* text; std::u32string plain; std::vector<std::uint32_t> colours; };
    const Case cases[] = {
        {"plain", "ab", U"ab", {kWhite, kWhite}},
        {"one run", "a<color=#FF0000>b</color>c", U"abc", {kWhite, kRed, kWhite}},
        {"eight digits", "<color=#00FF00FF>绿</color>", U"绿", {kGreen}},
        {"nested", "<color=#FF0000>a<color=#00FF00>b</color>c</color>", U"abc", {kRed, kGreen, kRed}},
        {"named", "<color=red>x</color>", U"x", {kRed}},
        {"style tags dropped", "<b>粗</b><size=20>s</size>", U"粗s", {kWhite, kWhite}},
        {"not a tag", "a<b", U"a<b", {kWhite, kWhite, kWhite}},
        {"bad colour kept as text", "<color=#GG0000>x", U"<color=#GG0000>x", std::vector<std::uint32_t>(16, kWhite)},
        {"stray close", "</color>x", U"x", {kWhite}},
    };
    // One vector serves every case and isn't cleared here, so the parser has to replace its
    // contents; appending would break each case after the first.
    std::vector<RichChar> out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParseRichText(c.text, kWhite, true, out);
        std::u32string plain;
        std::vector<std::uint32_t> colours;
        for (const auto& rc : out) { plain.push_back(rc.codePoint); colours.push_back(rc.rgba); }
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(colours, c.colours);
    }
    // With tags off, every character counts: 15 for the opening tag, 1 for the letter and 8 for
    // the closing tag make 24.
    ParseRichText("<color=#FF0000>a</color>", kWhite, false, out);
    EXPECT_EQ(out.size(), 24u) << "rich text off keeps the tags as text";
    // Six digits give no alpha, so the tag counts as opaque and 0xFF scaled by the base's 0x80
    // leaves 0x80 in the top byte.
    ParseRichText("<color=#FF0000>a</color>", 0x80FFFFFFu, true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rgba >> 24, 0x80u) << "the base alpha multiplies the run";
}

TEST(Utf8, BrokenSequencesBecomeReplacementCharacters) {
    std::u32string out;
    // The literal is split before `b` because a hex escape takes every hex digit that follows it,
    // and `b` is one.
    DecodeUtf8("a\xE4\xB8\xAD" "b", out);
    EXPECT_EQ(out, U"a中b");
    // The three-byte sequence lacks its last byte. Each of the two bytes left becomes its own
    // U+FFFD, and the `b` that interrupts them is kept.
    DecodeUtf8("a\xE4\xB8" "b", out);
    EXPECT_EQ(out, (std::u32string{U'a', 0xFFFD, 0xFFFD, U'b'}));
}

TEST(Font, NotoSansCjkCoversChinese) {
    std::string error;
    Font* font = Font::Default(&error);
    ASSERT_NE(font, nullptr) << error;
    for (char32_t cp : std::u32string(U"天狼星北极星织女A1")) {
        EXPECT_TRUE(font->HasGlyph(cp)) << std::hex << unsigned(cp);
        EXPECT_GT(font->GetGlyph(cp).width, 0);
    }
    // The loop above has already fetched this glyph, so a second fetch must leave the version
    // alone.
    std::uint32_t v = font->atlasVersion();
    font->GetGlyph(U'天');
    EXPECT_EQ(font->atlasVersion(), v) << "a glyph is rasterised once";
}

class TextDrawTest : public RenderTest {
protected:
    // Lays out `text` at (x, y) (left, top) in pixels and draws it on the canvas over black.
    ImageRGBA Draw(const char* text, float size, int w = 240, int h = 80) {
        Font* font = Font::Default();
        EXPECT_NE(font, nullptr);
        std::vector<RichChar> chars;
        std::vector<GlyphQuad> quads;
        ParseRichText(text, kWhite, true, chars);
        TextLayoutSettings s;
        s.size = size;
        LayoutText(*font, chars, s, quads);
        CameraProjection cam;
        std::vector<DrawItem> none;
        device->BeginFrame(w, h);
        device->DrawCamera(cam, none);
        device->BeginCanvas();
        // The atlas texture is requested after layout, so that it can include glyphs this text has
        // just added.
        const Texture2D* atlas = device->FontTexture(*font);
        for (const auto& q : quads) {
            // Canvas y grows upwards, so the top margin is taken off the height: with the default
            // 80 the text starts at y = 76.
            float ox = 4, oy = float(h) - 4;
            // The corners go row by row (x0 y0, x1 y0, x0 y1, x1 y1), not around the edge.
            UiVertex v[4] = {{ox + q.x0, oy + q.y0, q.u0, q.v0, q.rgba}, {ox + q.x1, oy + q.y0, q.u1, q.v0, q.rgba},
                             {ox + q.x0, oy + q.y1, q.u0, q.v1, q.rgba}, {ox + q.x1, oy + q.y1, q.u1, q.v1, q.rgba}};
            device->DrawCanvasQuad(v, atlas);
        }
        device->EndCanvas();
        ImageRGBA img;
        device->ReadPixels(img);
        // The variable names a folder. Every call writes the same file name there, so the last
        // drawing is the one that remains.
        if (const char* dump = std::getenv("SKYMAP_TEST_DUMP")) WritePng(std::string(dump) + "/text.png", img);
        return img;
    }
};

TEST_F(TextDrawTest, ChineseLabelRendersGlyphs) {
    ImageRGBA img = Draw("天狼星", 32);
    int lit = CountWhere(img, [](Px p) { return p.r > 128 && p.g > 128 && p.b > 128; });
    // Three 32-pixel ideographs cover far more than a handful of pixels, and never the whole box.
    EXPECT_GT(lit, 150);
    EXPECT_LT(lit, 3 * 32 * 32);
}

TEST_F(TextDrawTest, ColourTagColoursItsRun) {
    ImageRGBA img = Draw("<color=#FF0000>红红</color>白白", 32);
    // The counters split at x = 68: the 4-pixel margin plus two 32-pixel ideographs.
    int redLeft = 0, whiteLeft = 0, redRight = 0, whiteRight = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Px p = At(img, x, y);
            // The two colour tests leave a gap between them, so dim antialiased edge pixels count
            // as neither.
            bool red = p.r > 150 && p.g < 60 && p.b < 60;
            bool white = p.r > 150 && p.g > 150 && p.b > 150;
            (x < 4 + 64 ? redLeft : redRight) += red;
            (x < 4 + 64 ? whiteLeft : whiteRight) += white;
        }
    EXPECT_GT(redLeft, 60);
    EXPECT_EQ(whiteLeft, 0);
    EXPECT_GT(whiteRight, 60);
    EXPECT_EQ(redRight, 0);
}

TEST_F(TextDrawTest, GlyphsAddedLaterReachTheFrame) {
    // Each round fills more than a band of the atlas, then draws three ideographs new to it: the
    // rows written since the last upload must reach the GPU, in bands old and new.
    auto utf8 = [](char32_t from, int n) {
        std::string out;
        for (char32_t c = from; c < from + char32_t(n); ++c) {
            // This is the three-byte form, which fits code points from 0x0800 to 0xFFFF. For
            // example, 0x503C becomes E5 80 BC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        return out;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The ranges don't overlap between rounds (0x5000, 0x503C, 0x5078), so each round brings
        // 60 new glyphs. The image is dropped, as only the filling of the atlas matters.
        Draw(utf8(char32_t(0x5000 + 60 * round), 60).c_str(), 32);
        ImageRGBA img = Draw(utf8(char32_t(0x6000 + 3 * round), 3).c_str(), 32);
        int lit = CountWhere(img, [](Px p) { return p.r > 128 && p.g > 128 && p.b > 128; });
        EXPECT_GT(lit, 150);
    }
}

}  // namespace
}  // namespace skymap::test
