// Headless drawing through the device: placement by the camera math, queue order, effects, lines.
#include "render_fixture.h"
#include "scratch_dir.h"
#include "platform/render/render_gl.h"
#include "invert_shader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace skymap::test {
namespace {

// Draws small known scenes into a headless frame and checks the pixels against positions computed
// by the same CameraProjection. A device test calls BeginFrame with the frame size, DrawCamera
// with a list of DrawItems, then ReadPixels, and samples the image through At, whose origin is
// bottom left. The cameras start at the origin looking along +z. A DrawItem holds raw pointers, so
// its mesh, batch and material must stay alive until the draw is done. Camera math, shader
// properties and PNG files are tested without a device.
CameraProjection LookingForward(int w, int h, float fov = 60) {
    CameraProjection cam;
    cam.fieldOfView = fov;
    cam.pixelWidth = w;
    cam.pixelHeight = h;
    cam.nearClip = 0.3f;
    cam.farClip = 5000;
    return cam;
}

// The queue is stored in the material, but a DrawItem carries a queue of its own, so callers pass
// the same number in both places.
std::shared_ptr<Material> Solid(Color c, int queue, const char* shader = "Unlit/Color") {
    auto m = std::make_shared<Material>(Shader::Find(shader));
    m->SetColor("_Color", c);
    m->SetRenderQueue(queue);
    return m;
}

TEST(CameraProjection, ScreenAndWorldAgree) {
    // A camera turned and moved, as the sky camera sits 700 behind its root.
    CameraProjection cam = LookingForward(1280, 720, 60);
    cam.cameraToWorld = Matrix4x4::TRS(Vector3(0, 0, -700), Quaternion::Euler(-30, 40, 10), Vector3(1, 1, 1));
    // The z of a screen point is its depth in front of the camera in world units, which is what
    // lets ScreenToWorldPoint pick one point on the ray.
    struct Case { const char* name; Vector3 screen; };
    const Case cases[] = {
        {"centre", {640, 360, 1477}}, {"corner", {0, 0, 10}}, {"top right", {1280, 720, 2000}},
        {"off screen", {-300, 900, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 world = cam.ScreenToWorldPoint(c.screen);
        Vector3 back = cam.WorldToScreenPoint(world);
        EXPECT_NEAR(back.x, c.screen.x, 0.05);
        EXPECT_NEAR(back.y, c.screen.y, 0.05);
        // The depth tolerance grows with the depth: 0.1 at 10 and about 14.8 at 1477.
        EXPECT_NEAR(back.z, c.screen.z, 0.01 * c.screen.z);
    }
}

TEST(CameraProjection, VerticalFieldOfViewSpansTheScreenHeight) {
    CameraProjection cam = LookingForward(1920, 1080, 60);
    float d = 1477;
    // Half of the 60 degree angle is 30, so the view reaches 1477 × tan 30°, about 853 units,
    // above the axis at this depth.
    float half = d * std::tan(30 * Mathf::Deg2Rad);
    struct Case { const char* name; Vector3 world; Vector3 screen; };
    // The half width is the half height times 1920 / 1080 = 16 / 9, about 1516 units, and must
    // land on x = 1920. A point behind the camera keeps its sign in z, which is how a caller can
    // tell it from one in front.
    const Case cases[] = {
        {"ahead", {0, 0, d}, {960, 540, d}},
        {"top edge", {0, half, d}, {960, 1080, d}},
        {"right edge", {half * 16 / 9, 0, d}, {1920, 540, d}},
        {"behind gives negative depth", {0, 0, -10}, {960, 540, -10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 s = cam.WorldToScreenPoint(c.world);
        EXPECT_NEAR(s.x, c.screen.x, 0.05);
        EXPECT_NEAR(s.y, c.screen.y, 0.05);
        EXPECT_NEAR(s.z, c.screen.z, 1e-3);
    }
}

class DeviceTest : public RenderTest {};

TEST_F(DeviceTest, QuadLandsWhereTheCameraMathSays) {
    const int w = 320, h = 240;
    CameraProjection cam = LookingForward(w, h, 60);
    auto quad = Mesh::Quad(1, 1);
    auto red = Solid(Color(1, 0, 0, 1), 2000);
    struct Case { const char* name; Vector3 at; };
    const Case cases[] = {{"centre", {0, 0, 100}}, {"upper left", {-60, 35, 100}}, {"lower right", {70, -40, 120}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->BeginFrame(w, h);
        // The scale applies to x and y; z stays 1 because the quad is flat.
        std::vector<DrawItem> items{{quad.get(), nullptr, red.get(), Matrix4x4::TRS(c.at, Quaternion::identity, Vector3(8, 8, 1)), 2000}};
        device->DrawCamera(cam, items);
        ImageRGBA img;
        device->ReadPixels(img);
        Vector3 s = cam.WorldToScreenPoint(c.at);
        // For the upper left case a unit at depth 100 is 240 / 115.5, about 2.08 pixels, so (-60,
        // 35) lands near (35, 193). The cast to int drops the fraction and gives the pixel that
        // holds the point.
        Px inside = At(img, int(s.x), int(s.y));
        EXPECT_GT(inside.r, 250);
        EXPECT_LT(inside.g, 5);
        // 8 units at depth 100 is about 11 pixels across: 20 pixels away is outside.
        Px outside = At(img, int(s.x) + 20, int(s.y));
        EXPECT_LT(outside.r, 5);
    }
}

TEST_F(DeviceTest, RenderQueueDecidesOverlap) {
    const int w = 64, h = 64;
    CameraProjection cam = LookingForward(w, h, 60);
    // At depth 60 the view reaches about 35 units from the axis and the quad reaches 50, so both
    // quads cover the whole frame and the sampled pixel belongs to both.
    auto quad = Mesh::Quad(100, 100);
    struct Case { const char* name; int redQueue, blueQueue; bool redOnTop; };
    // With equal queues the item submitted last ends on top. That is blue, hence `redOnTop` is
    // false in the third case.
    const Case cases[] = {{"red later", 3000, 2000, true}, {"blue later", 2000, 3000, false},
                          {"same queue: submission order", 2500, 2500, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An overlay shader (no depth test or write): only the order decides.
        auto red = Solid(Color(1, 0, 0, 1), c.redQueue, "Unlit/AlphaTexture");
        auto blue = Solid(Color(0, 0, 1, 1), c.blueQueue, "Unlit/AlphaTexture");
        // Red is nearer the camera, so depth alone would keep it in front.
        std::vector<DrawItem> items{
            {quad.get(), nullptr, red.get(), Matrix4x4::Translate({0, 0, 50}), c.redQueue},
            {quad.get(), nullptr, blue.get(), Matrix4x4::Translate({0, 0, 60}), c.blueQueue},
        };
        device->BeginFrame(w, h);
        device->DrawCamera(cam, items);
        ImageRGBA img;
        device->ReadPixels(img);
        Px p = At(img, 32, 32);
        if (c.redOnTop) {
            EXPECT_GT(p.r, 250);
        } else {
            EXPECT_GT(p.b, 250);
        }
    }
}

TEST_F(DeviceTest, ImageEffectRunsOverTheFrame) {
    Material effect(InvertShader());
    CameraProjection cam = LookingForward(32, 32);
    // Nothing is drawn, so the effect works on the clear colour alone: red (1, 0, 0) must come out
    // as (0, 1, 1).
    std::vector<DrawItem> none;
    device->BeginFrame(32, 32);
    device->DrawCamera(cam, none, Color(1, 0, 0, 1));
    device->ApplyImageEffect(effect);
    ImageRGBA img;
    device->ReadPixels(img);
    Px p = At(img, 5, 5);
    EXPECT_LT(p.r, 5);
    EXPECT_GT(p.g, 250);
    EXPECT_GT(p.b, 250);
}

TEST_F(DeviceTest, LineBatchDrawsRibbonsOfWorldWidth) {
    const int w = 200, h = 200;
    CameraProjection cam = LookingForward(w, h, 90);  // at depth 100 one pixel is one unit
    LineBatch batch;
    // The width of 10 reaches 5 units to each side of y = 0, which is pixel row 100. Row 103 is
    // therefore inside the ribbon and row 108 outside it.
    batch.AddSegment({-80, 0, 100}, {80, 0, 100}, 10, 10, Color32(0, 255, 0, 255), Color32(0, 255, 0, 255));
    // Start and end are the same point, so there is no direction to lay a ribbon along. Drawn, it
    // would show red around row 150, where the last pixel check looks.
    batch.AddSegment({0, 50, 100}, {0, 50, 100}, 10, 10, Color32(255, 0, 0, 255), Color32(255, 0, 0, 255));
    batch.MarkChanged();
    Material lineMat(Shader::Find("Unlit/Line"));
    // The item has a batch in place of a mesh, so the mesh pointer is null.
    std::vector<DrawItem> items{{nullptr, &batch, &lineMat, Matrix4x4::identity, lineMat.renderQueue()}};
    device->BeginFrame(w, h);
    device->DrawCamera(cam, items);
    ImageRGBA img;
    device->ReadPixels(img);
    EXPECT_GT(At(img, 100, 100).g, 250);
    EXPECT_GT(At(img, 100, 103).g, 250);   // within half the width
    EXPECT_LT(At(img, 100, 108).g, 5);     // past it
    EXPECT_LT(At(img, 100, 150).r, 5);     // a collapsed segment draws nothing
    // Both segments go out in one call because they sit in one batch.
    EXPECT_EQ(device->stats().drawCalls, 1);
}

// An embedding app's own texture (its camera picture) is drawn from its GL name; its pixels are
// never uploaded over it and the renderer does not take it over.
TEST_F(DeviceTest, ExternalTextureIsDrawnFromTheAppsName) {
    const int w = 64, h = 48;
    GLuint app = 0;
    glGenTextures(1, &app);
    glBindTexture(GL_TEXTURE_2D, app);
    const std::uint8_t green[4] = {0, 255, 0, 255};
    // One green texel in the app's texture, against the black pixels of `picture`: a green frame
    // can only have come from the GL name.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    // GL's default minifying filter wants mipmaps. With level 0 alone the texture would be
    // incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    Texture2D picture(4, 4);  // its own pixels are black
    picture.externalTexture = app;
    device->BeginFrame(w, h);
    std::vector<DrawItem> none;
    device->DrawCamera(LookingForward(w, h), none);
    device->BeginCanvas();
    // Each vertex is x, y, u, v and a colour. White leaves the texture's colour as it is, and the
    // corners go row by row, not around the edge.
    const UiVertex quad[4] = {{0, 0, 0, 0, 0xFFFFFFFFu}, {float(w), 0, 1, 0, 0xFFFFFFFFu},
                              {0, float(h), 0, 1, 0xFFFFFFFFu}, {float(w), float(h), 1, 1, 0xFFFFFFFFu}};
    device->DrawCanvasQuad(quad, &picture);
    device->EndCanvas();
    ImageRGBA img;
    device->ReadPixels(img);
    const Px p = At(img, w / 2, h / 2);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.r, 0);
    // The name must still exist after the draw. The test made it, so the test deletes it.
    EXPECT_TRUE(glIsTexture(app));
    glDeleteTextures(1, &app);
}

TEST(ShaderRegistry, PropertiesComeFromTheSource) {
    // A plain TEST runs no fixture SetUp, so the shader folders have to be set here before the
    // first Find.
    SetRenderAssetFolders({SKYMAP_TEST_GENERATED_ASSETS, SKYMAP_TEST_ASSETS});
    Shader* s = Shader::Find("Unlit/LegacyStarSpectral");
    ASSERT_NE(s, nullptr);
    Material m(s);
    struct Case { const char* name; bool has; float value; };
    // The value is compared only for properties the shader has; the 0 beside `_Texture` is not
    // read.
    const Case cases[] = {{"_MainTex", true, 1}, {"_Alpha", true, 1}, {"_SpectralShiftMultiplier", true, 3},
                          {"_Texture", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.HasProperty(c.name), c.has);
        if (c.has) {
            EXPECT_FLOAT_EQ(m.GetFloat(c.name), c.value);
        }
    }
    // No queue was set on this material, so the number comes with the shader.
    EXPECT_EQ(m.renderQueue(), 3000);
    EXPECT_EQ(Shader::Find("No/SuchShader"), nullptr);
    m.SetFloat("_Alpha", 0.25f);
    // Copying must take the values and not share them: 0.75 written to the copy leaves 0.25 in the
    // source.
    Material copy(m);
    copy.SetFloat("_Alpha", 0.75f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Alpha"), 0.25f);
}

TEST(Png, WritesAndReadsBack) {
    ImageRGBA img;
    img.Resize(3, 2);
    for (int i = 0; i < 6; ++i) {
        std::uint8_t* p = img.pixels.data() + i * 4;
        // Red climbs by 40 a pixel, from 0 to 200, and alpha falls from 255 to 250, while green
        // and blue hold different constants. Swapped channels, reordered pixels or a dropped alpha
        // would each show in the comparison.
        p[0] = std::uint8_t(i * 40); p[1] = 7; p[2] = 200; p[3] = std::uint8_t(255 - i);
    }
    testing_support::ScratchDir scratch("render-png");
    const std::string path = scratch.File("roundtrip.png");
    ASSERT_TRUE(WritePng(path, img));
    ImageRGBA back;
    ASSERT_TRUE(ReadPng(path, back));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, img.pixels);
    std::string error;
    EXPECT_FALSE(ReadPng(path + ".missing", back, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Texture2D::LoadPng(path + ".missing"), nullptr);

    // Taller than one band of rows: every band lands in its place.
    ImageRGBA tall;
    tall.Resize(5, 150);
    // A row is 5 × 4 = 20 bytes, so `i / 20` is the row number. With `i * 7` alone each row shifts
    // by 140, and after 64 rows the bytes repeat (64 × 140 is a multiple of 256), so bands of that
    // height could change places unnoticed. Adding the row number makes the shift 141, and all 150
    // rows differ.
    for (std::size_t i = 0; i < tall.pixels.size(); ++i) tall.pixels[i] = std::uint8_t(i * 7 + i / 20);
    ASSERT_TRUE(WritePng(scratch.File("tall.png"), tall));
    ASSERT_TRUE(ReadPng(scratch.File("tall.png"), back));
    EXPECT_EQ(back.pixels, tall.pixels);

    // A source that gives up, or a folder that is not there: refused, said, and no file left behind.
    const std::string partial = scratch.File("partial.png");
    // The callback accepts bands that start above row 64 and refuses later ones, so the write
    // fails after it has already taken some rows. This is the case where a half-written file could
    // stay behind.
    EXPECT_FALSE(WritePngRows(partial, 5, 150, [](int top, int, std::uint8_t*) { return top < 64; }, &error));
    EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
    EXPECT_FALSE(ReadPng(partial, back));
    // Emptied so that the text found below must come from the next call.
    error.clear();
    EXPECT_FALSE(WritePng(scratch.File("no-such-folder/x.png"), tall, &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

TEST_F(DeviceTest, BandsOfRowsReadAsTheWholeFrameDoes) {
    const int w = 40, h = 30;
    CameraProjection cam = LookingForward(w, h, 60);
    auto quad = Mesh::Quad(1, 1);
    auto red = Solid(Color(1, 0, 0, 1), 2000);
    // The quad sits off centre both ways, over roughly rows 9 to 16 from the top, so a band read
    // upside down or from the wrong row would not match.
    std::vector<DrawItem> items{{quad.get(), nullptr, red.get(),
                                 Matrix4x4::TRS(Vector3(-20, 10, 100), Quaternion::identity, Vector3(30, 30, 1)), 2000}};
    device->BeginFrame(w, h);
    device->DrawCamera(cam, items, Color(0, 0, 1, 1));
    ImageRGBA whole;
    device->ReadPixels(whole);
    // Room for seven rows of 40 pixels: 160 bytes a row, 1120 in all.
    std::vector<std::uint8_t> band(std::size_t(w) * 4 * 7);
    // Rows count from the top here. The three bands take the first rows, a stretch that crosses
    // the quad's lower edge, and the last rows, since 23 + 7 = 30.
    for (int top : {0, 11, 23}) {
        SCOPED_TRACE(top);
        device->ReadPixelRows(top, 7, band.data());
        EXPECT_TRUE(std::equal(band.begin(), band.end(), whole.At(0, top)));
    }
}

// A mesh whose bounds lie wholly outside the view is not drawn at all; one reaching into the view
// from outside it is.
TEST_F(DeviceTest, MeshesOutOfViewCostNoDrawCall) {
    const int w = 64, h = 64;
    CameraProjection cam = LookingForward(w, h, 60);
    auto quad = Mesh::Quad(1, 1);
    auto red = Solid(Color(1, 0, 0, 1), 2000);
    auto at = [&](Vector3 p, float size) {
        return DrawItem{quad.get(), nullptr, red.get(), Matrix4x4::TRS(p, Quaternion::identity, Vector3(size, size, 1)), 2000};
    };
    struct Case {
        const char* where;
        Vector3 p;
        float size;
        int calls;
    };
    // At depth 100 the view is ±57.7 wide; a quad of 40 reaches 20 from its centre.
    const Case cases[] = {{"centre", {0, 0, 100}, 8, 1},     {"behind", {0, 0, -100}, 8, 0},
                          {"far left", {-120, 0, 100}, 8, 0}, {"above", {0, 90, 100}, 8, 0},
                          {"edge reaching in", {-70, 0, 100}, 40, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        device->BeginFrame(w, h);
        std::vector<DrawItem> items{at(c.p, c.size)};
        device->DrawCamera(cam, items);
        // The count has to belong to this frame alone: after the first case drew once, the second
        // expects 0.
        EXPECT_EQ(device->stats().drawCalls, c.calls);
    }
}

// A picture from a file is inflated only when first drawn or read, and its copy in memory goes
// once it is on the GPU; it still draws, and reads back, as the file has it. A file broken after
// its header reads as transparent.
TEST_F(DeviceTest, FilePicturesDecodeWhenFirstWantedAndLetTheirCopyGo) {
    ImageRGBA img;
    img.Resize(8, 8);
    for (int i = 0; i < 64; ++i) {
        std::uint8_t* p = img.pixels.data() + i * 4;
        p[0] = 20; p[1] = 220; p[2] = 90; p[3] = 255;
    }
    testing_support::ScratchDir scratch("render-lazy");
    const std::string path = scratch.File("green.png");
    ASSERT_TRUE(WritePng(path, img));
    auto tex = Texture2D::LoadPng(path);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 8);
    EXPECT_EQ(tex->height(), 8);
    // The size is already known from the header while the pixels are still undecoded.
    EXPECT_FALSE(tex->pixelsInMemory());

    const int w = 64, h = 64;
    CameraProjection cam = LookingForward(w, h, 60);
    auto quad = Mesh::Quad(1, 1);
    auto mat = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    mat->SetTexture("_MainTex", tex);
    device->BeginFrame(w, h);
    std::vector<DrawItem> items{{quad.get(), nullptr, mat.get(), Matrix4x4::TRS(Vector3(0, 0, 10), Quaternion::identity, Vector3(8, 8, 1)), 2000}};
    device->DrawCamera(cam, items);
    ImageRGBA frame;
    device->ReadPixels(frame);
    Px centre = At(frame, w / 2, h / 2);
    EXPECT_NEAR(centre.g, 220, 2);
    EXPECT_NEAR(centre.r, 20, 2);
    EXPECT_FALSE(tex->pixelsInMemory());
    // The draw has let the memory copy go, so this read has to fetch the pixels from the file
    // again. The file must therefore still be in place.
    EXPECT_EQ(tex->GetPixel(3, 3).g, 220);

    // Edited pixels are the texture's own and stay.
    tex->SetPixel(0, 0, Color32(1, 2, 3, 4));
    tex->Apply();
    device->BeginFrame(w, h);
    device->DrawCamera(cam, items);
    // The file does not hold the edit, so dropping the copy after this upload would lose it for
    // good.
    EXPECT_TRUE(tex->pixelsInMemory());
    EXPECT_EQ(tex->GetPixel(0, 0).b, 3);

    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A PNG ends with a 12-byte IEND chunk. Cutting 20 bytes removes that, the 4-byte checksum of
    // the chunk before it and the last 4 bytes of its data. The stream is a temporary, so the file
    // is flushed and closed before the next line opens it.
    std::ofstream(scratch.File("broken.png"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() - 20));  // IDAT cut short
    auto broken = Texture2D::LoadPng(scratch.File("broken.png"));
    // The header is whole, so loading succeeds; the damage shows once pixels are asked for.
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->GetPixel(2, 2).a, 0);
}

TEST_F(DeviceTest, MinifiedTextureReadsItsMeanThroughTheMipmaps) {
    // Fine stripes seen from afar: every level below the picture must be the mean of the one
    // above, or the far quad reads black (an incomplete chain) or striped.
    struct Case { const char* name; int w, h; Color32 a, b; int r, g, bl; };
    // Half the columns are 0 and half 255 in each striped channel, so the mean is 127.5, expected
    // as 128. The wide picture checks a chain whose sides do not reach 1 together: 128 × 32 comes
    // down to 4 × 1 and must go on to 2 × 1 and 1 × 1.
    const Case cases[] = {
        {"square, black and white columns", 64, 64, Color32(0, 0, 0, 255), Color32(255, 255, 255, 255), 128, 128, 128},
        {"wide, red and green columns", 128, 32, Color32(255, 0, 0, 255), Color32(0, 255, 0, 255), 128, 128, 0},
    };
    const int w = 64, h = 64;
    CameraProjection cam = LookingForward(w, h, 60);
    auto quad = Mesh::Quad(1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tex = std::make_shared<Texture2D>(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) tex->SetPixel(x, y, x % 2 ? c.b : c.a);
        tex->Apply();
        auto mat = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
        mat->SetTexture("_MainTex", tex);
        // About 11 pixels across for 64 or 128 texels: several levels down.
        std::vector<DrawItem> items{
            {quad.get(), nullptr, mat.get(), Matrix4x4::TRS(Vector3(0, 0, 100), Quaternion::identity, Vector3(20, 20, 1)), 2000}};
        device->BeginFrame(w, h);
        device->DrawCamera(cam, items);
        ImageRGBA frame;
        device->ReadPixels(frame);
        // All three pixels lie inside the quad. The same mean in each shows that no stripes are
        // left.
        for (int dx : {-2, 0, 2}) {
            Px p = At(frame, w / 2 + dx, h / 2);
            EXPECT_NEAR(p.r, c.r, 6);
            EXPECT_NEAR(p.g, c.g, 6);
            EXPECT_NEAR(p.b, c.bl, 6);
        }
    }
}

}  // namespace
}  // namespace skymap::test
