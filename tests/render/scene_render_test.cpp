// The scene renderer: components of a small scene reach the frame where the camera puts them, the
// canvas draws over the sky, and a warm frame of unchanged content allocates nothing.
#include "platform/core/engine.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"
#include "render_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include "counting_new.h"
#include "scratch_dir.h"
#include "invert_shader.h"


namespace skymap::test {
namespace {

// Puts objects into the shared current Scene, renders them through a SceneRenderer and compares
// the pixels with where the camera should place them. SetUp runs the base set-up first, because
// the renderer is built on its device, then adds a camera under a root object. A test adds content
// with the helpers, calls Frame for a finished image and samples it with ExpectColours, At or
// CountWhere. Later tests cover image effects, screen-to-rectangle conversion, allocations in a
// warm frame and the shipped scene.
class SceneRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        scene.Clear();
        renderer = std::make_unique<SceneRenderer>(*device);
        SceneObject* root = scene.CreateObject("CameraRoot");
        SceneObject* camObj = scene.CreateObject("Main Camera", root->transform());
        // From 700 behind the origin with a 60 degree view, the plane z = 0 is visible to about
        // 404 units above and below the axis, and 718 to each side at 16:9. The positions in the
        // tests are chosen to fit in that.
        camObj->transform()->localPosition = Vector3(0, 0, -700);
        camera = camObj->AddComponent<Camera>();
        camera->fieldOfView = 60;
    }
    // The scene is the shared current one and outlives the fixture, so its objects have to be
    // removed here.
    void TearDown() override {
        scene.Clear();
        renderer.reset();
    }
    // Each call is a complete frame, so a test can change its objects and call again to see the
    // effect. The screen size stays as set afterwards.
    ImageRGBA Frame(int w = 160, int h = 90, bool drawScene = true) {
        Screen::width = w;   // the frame is the screen, as in the module
        Screen::height = h;
        device->BeginFrame(w, h);
        renderer->Render(scene, nullptr, drawScene);
        ImageRGBA img;
        device->ReadPixels(img);
        // With the variable naming a folder, each frame is written there under the same file name,
        // so the last one rendered remains.
        if (const char* dump = std::getenv("SKYMAP_TEST_DUMP")) WritePng(std::string(dump) + "/scene.png", img);
        return img;
    }
    std::shared_ptr<Material> Mat(const char* shader, Color c) {
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->SetColor("_Color", c);
        return m;
    }
    SceneObject* AddQuad(const char* name, Vector3 at, float size, std::shared_ptr<Material> m) {
        SceneObject* o = scene.CreateObject(name);
        o->transform()->localPosition = at;
        o->transform()->localScale = Vector3(size, size, 1);
        o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Quad();
        o->AddComponent<MeshRenderer>()->sharedMaterial = std::move(m);
        return o;
    }
    // A green line 20 units wide from `a` to `b`.
    static void GreenLine(LineRenderer& lr, Vector3 a, Vector3 b) {
        lr.sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit/Line"));
        lr.SetPositions({a, b});
        lr.SetWidth(20);
        lr.SetColors(Color(0, 1, 0, 1));
    }
    // The frame's colour where each world point lands, within 3 levels.
    struct ColourAt { const char* name; Vector3 world; int r, g, b; };
    // Projects with the fixture's camera, so it suits images Frame has just made, and the points
    // must fall inside the image.
    void ExpectColours(const ImageRGBA& img, std::initializer_list<ColourAt> cases) {
        for (const ColourAt& c : cases) {
            SCOPED_TRACE(c.name);
            Vector3 s = camera->WorldToScreenPoint(c.world);
            Px p = At(img, int(s.x), int(s.y));
            EXPECT_NEAR(p.r, c.r, 3);
            EXPECT_NEAR(p.g, c.g, 3);
            EXPECT_NEAR(p.b, c.b, 3);
        }
    }
    SceneObject* AddCanvas() {
        SceneObject* canvas = scene.CreateObject("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>();
        return canvas;
    }
    // A blue image over the canvas's lower-left corner, 200 canvas units a side.
    void AddCornerPanel(SceneObject* canvas) {
        SceneObject* panel = scene.CreateObject("panel", canvas->transform(), true);
        auto* rt = panel->rectTransform();
        // Both anchors and the pivot are at (0, 0), so the panel grows up and to the right from
        // the canvas corner.
        rt->anchorMin = rt->anchorMax = rt->pivot = Vector2(0, 0);
        // On a frame 90 pixels high, 200 canvas units are 200 × 90 / 1080, about 17 pixels. The
        // tests rely on this when they read (5, 5) as panel and (100, 60) as sky.
        rt->sizeDelta = Vector2(200, 200);
        panel->AddComponent<Image>()->color = Color(0, 0, 1, 1);
    }
    Scene& scene = Scene::Current();
    std::unique_ptr<SceneRenderer> renderer;
    // Points into an object owned by the scene, so it is valid only until the scene is next
    // cleared.
    Camera* camera = nullptr;
};

TEST_F(SceneRenderTest, ComponentsLandWhereTheCameraPutsThem) {
    // At this frame size a unit is about 0.11 pixels: (200, 100) lands near pixel (102, 56) and
    // the quad is some 7 pixels across.
    AddQuad("red", Vector3(200, 100, 0), 60, Mat("Unlit/Color", Color(1, 0, 0, 1)));
    SceneObject* hidden = AddQuad("hidden", Vector3(-200, -100, 0), 60, Mat("Unlit/Color", Color(0, 0, 1, 1)));
    hidden->SetActive(false);
    GreenLine(*scene.CreateObject("line")->AddComponent<LineRenderer>(), Vector3(-300, 0, 0), Vector3(-100, 0, 0));

    ImageRGBA img = Frame();
    ExpectColours(img, {
        {"mesh renderer", {200, 100, 0}, 255, 0, 0},
        {"inactive object is not drawn", {-200, -100, 0}, 0, 0, 0},
        {"line renderer", {-200, 0, 0}, 0, 255, 0},
        {"empty sky", {0, -200, 0}, 0, 0, 0},
    });
}

// The walk finds what to draw by the component's kind: a subclass of a drawn component keeps it,
// and so does an instantiated copy.
struct TintedRenderer : MeshRenderer {
    int tint = 0;
};
struct DashedLine : LineRenderer {
    float dash = 1;
};

TEST_F(SceneRenderTest, SubclassesAndCopiesOfDrawnComponentsAreDrawn) {
    SceneObject* sub = scene.CreateObject("subclass");
    sub->transform()->localPosition = Vector3(200, 100, 0);
    sub->transform()->localScale = Vector3(60, 60, 1);
    sub->AddComponent<MeshFilter>()->sharedMesh = Mesh::Quad();
    sub->AddComponent<TintedRenderer>()->sharedMaterial = Mat("Unlit/Color", Color(1, 0, 0, 1));

    // The prefab is made outside the scene, so the blue in the frame has to come from the copy
    // instantiated below.
    auto prefab = Scene::CreateDetached("prefab");
    prefab->transform()->localScale = Vector3(60, 60, 1);
    prefab->AddComponent<MeshFilter>()->sharedMesh = Mesh::Quad();
    prefab->AddComponent<MeshRenderer>()->sharedMaterial = Mat("Unlit/Color", Color(0, 0, 1, 1));
    // The position is set on the copy; the scale, mesh and material come from the prefab.
    scene.Instantiate(*prefab, nullptr)->transform()->localPosition = Vector3(-200, 100, 0);

    GreenLine(*scene.CreateObject("dashed")->AddComponent<DashedLine>(), Vector3(-300, -100, 0), Vector3(-100, -100, 0));

    ImageRGBA img = Frame();
    ExpectColours(img, {
        {"subclass of MeshRenderer", {200, 100, 0}, 255, 0, 0},
        {"instantiated MeshRenderer", {-200, 100, 0}, 0, 0, 255},
        {"subclass of LineRenderer", {-200, -100, 0}, 0, 255, 0},
    });
}

// A finely sampled circle, partly off screen: simplification and culling must keep every visible
// part of it where it is.
TEST_F(SceneRenderTest, SampledCircleStaysOnItsPath) {
    SceneObject* parent = scene.CreateObject("grid_root");
    SceneObject* line = scene.CreateObject("circle", parent->transform());
    auto* lr = line->AddComponent<LineRenderer>();
    lr->sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit/Line"));
    const float radius = 300;
    std::vector<Vector3> pts;
    // Half-degree steps up to and including 720 give 721 points. The last is at 360 degrees and
    // closes the circle by returning to the first.
    for (int i = 0; i <= 720; ++i) {
        float a = float(i) * 0.5f * Mathf::Deg2Rad;
        pts.emplace_back(radius * std::cos(a) + 150, radius * std::sin(a), 0);
    }
    lr->SetPositions(pts);
    lr->SetWidth(12);
    lr->SetColors(Color(1, 1, 1, 1));
    ImageRGBA img = Frame(320, 180);
    int checked = 0;
    for (int deg = 0; deg < 360; deg += 15) {
        SCOPED_TRACE(deg);
        float a = float(deg) * Mathf::Deg2Rad;
        Vector3 s = camera->WorldToScreenPoint(Vector3(radius * std::cos(a) + 150, radius * std::sin(a), 0));
        if (s.x < 2 || s.y < 2 || s.x > 317 || s.y > 177) continue;  // off screen
        // The width of 12 units is about 2.7 pixels in this frame, enough to keep the rounded
        // pixel on the line.
        EXPECT_GT(At(img, int(std::lround(s.x)), int(std::lround(s.y))).r, 200);
        ++checked;
    }
    // Samples near or past the edge are skipped, so without this count the test would also pass if
    // the loop had checked nothing.
    EXPECT_GT(checked, 8);
    // The middle must stay black: the line is an outline, and no stray segment may cut across it.
    Vector3 centre = camera->WorldToScreenPoint(Vector3(150, 0, 0));
    EXPECT_LT(At(img, int(centre.x), int(centre.y)).r, 5);
}

TEST_F(SceneRenderTest, CanvasDrawsOverTheSkyAndMasksClip) {
    // 2000 units are more than the roughly 1437 × 808 visible, so red fills the frame and stands
    // for the sky.
    AddQuad("red", Vector3(0, 0, 0), 2000, Mat("Unlit/Color", Color(1, 0, 0, 1)));
    SceneObject* canvasObj = AddCanvas();
    // A masked panel in the lower-left quarter, with a child image twice its size.
    SceneObject* panel = scene.CreateObject("panel", canvasObj->transform(), true);
    auto* prt = panel->rectTransform();
    prt->anchorMin = prt->anchorMax = Vector2(0, 0);
    prt->pivot = Vector2(0, 0);
    prt->sizeDelta = Vector2(480, 270);   // canvas units: a quarter of 1920 × 1080
    // The panel's own picture is not to be painted; the panel is there to cut its child.
    panel->AddComponent<Mask>()->showMaskGraphic = false;
    panel->AddComponent<Image>();
    SceneObject* child = scene.CreateObject("child", panel->transform(), true);
    auto* crt = child->rectTransform();
    crt->anchorMin = crt->anchorMax = Vector2(0, 0);
    crt->pivot = Vector2(0, 0);
    crt->sizeDelta = Vector2(960, 540);
    child->AddComponent<Image>()->color = Color(0, 1, 0, 1);

    ImageRGBA img = Frame(160, 90);   // the canvas scale is 90 / 1080
    struct Case { const char* name; int x, y; int r, g; };
    // In pixels the mask is 40 × 22.5 and the child 80 × 45, both from the lower-left corner. So
    // (20, 10) is in both, (60, 30) is in the child but past the mask, and (120, 70) is in
    // neither.
    const Case cases[] = {
        {"inside the mask", 20, 10, 0, 255},
        {"child outside the mask is clipped", 60, 30, 255, 0},
        {"sky elsewhere", 120, 70, 255, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Px p = At(img, c.x, c.y);
        EXPECT_NEAR(p.r, c.r, 3);
        EXPECT_NEAR(p.g, c.g, 3);
    }
}

TEST_F(SceneRenderTest, TextMeshAndCanvasTextRender) {
    SceneObject* label = scene.CreateObject("label");
    label->transform()->localPosition = Vector3(0, 0, 0);
    auto* tm = label->AddComponent<TextMesh>();
    tm->text = "北";
    tm->fontSize = 60;
    tm->characterSize = 40;
    tm->anchor = TextMeshAnchor::MiddleCenter;
    ImageRGBA img = Frame();
    // Lit pixels are counted instead of sampled at fixed places, because the exact strokes depend
    // on the font.
    int lit = CountWhere(img, [](Px p) { return p.r > 128; });
    EXPECT_GT(lit, 20);

    // The object stays in the scene with no text, so the second frame also shows that old glyphs
    // do not linger.
    tm->text = "";
    SceneObject* canvasObj = AddCanvas();
    SceneObject* t = scene.CreateObject("Text", canvasObj->transform(), true);
    t->rectTransform()->sizeDelta = Vector2(1000, 400);
    auto* text = t->AddComponent<Text>();
    // The green comes from the markup alone, as the component's own colour is not set. If the tag
    // were ignored, the pixels would not be green with little red.
    text->text = "<color=#00FF00>天狼星</color>";
    text->fontSize = 200;
    text->alignment = TextAnchor::MiddleCenter;
    img = Frame();
    EXPECT_GT(CountWhere(img, [](Px p) { return p.g > 128 && p.r < 60; }), 20);
    EXPECT_EQ(CountWhere(img, [](Px p) { return p.r > 128; }), 0) << "the emptied 3D text is gone";
}

// A light label over a white sky: without a halo its glyphs vanish into the white; the halo
// draws a dark ring around them that fades with the text's own alpha.
TEST_F(SceneRenderTest, ShadowDrawsADarkHaloAroundText) {
    AddQuad("white", Vector3(0, 0, 0), 2000, Mat("Unlit/Color", Color(1, 1, 1, 1)));
    SceneObject* canvasObj = AddCanvas();
    SceneObject* t = scene.CreateObject("Label", canvasObj->transform(), true);
    t->rectTransform()->sizeDelta = Vector2(1000, 400);
    auto* text = t->AddComponent<Text>();
    text->text = "猎户座";
    text->fontSize = 200;
    text->color = Color(0.9f, 0.9f, 0.9f, 1);
    text->alignment = TextAnchor::MiddleCenter;
    // The text is about 230 and the sky 255, so neither counts as dark. Black at 0.75 over white
    // gives about 64, which does. The lambda captures nothing because CountWhere takes a plain
    // function pointer.
    auto dark = [](Px p) { return p.r < 120; };
    EXPECT_EQ(CountWhere(Frame(), dark), 0);
    auto* halo = t->AddComponent<Shadow>();
    halo->effectColor = Color(0, 0, 0, 0.75f);
    // 24 × 90 / 1080 makes a ring 2 pixels wide.
    halo->effectDistance = 24;  // canvas units; the frame is 90 / 1080 of them
    const int ring = CountWhere(Frame(), dark);
    EXPECT_GT(ring, 20);
    text->color.a = 0;  // a transparent label leaves no halo behind
    EXPECT_EQ(CountWhere(Frame(), dark), 0);
    text->color.a = 1;
    // The label is opaque again and just the halo is off, so this separates disabling the
    // component from hiding the text.
    halo->SetEnabled(false);
    EXPECT_EQ(CountWhere(Frame(), dark), 0);
}

// An effect on the camera's object runs after the scene and before the canvas; one that does not
// blit leaves the frame as it was.
class InvertEffect : public ImageEffect {
public:
    // Cleared, the effect still runs but leaves the pass unused, which lets one component serve
    // both kinds of case.
    bool blit = true;
    void OnRenderImage(ImageEffectPass& pass) override {
        if (!blit) return;
        // Made on the first blit and kept, so later frames reuse the same material.
        if (!material) material = std::make_unique<Material>(InvertShader());
        pass.Blit(*material);
    }
    std::unique_ptr<Material> material;
};

TEST_F(SceneRenderTest, ImageEffectsRunBetweenSceneAndCanvas) {
    AddQuad("red", Vector3(0, 0, 0), 4000, Mat("Unlit/Color", Color(1, 0, 0, 1)));
    AddCornerPanel(AddCanvas());
    auto* effect = camera->gameObject()->AddComponent<InvertEffect>();
    // `skyR` and `skyG` are what the red quad becomes: inverted it is (0, 255, 255), untouched
    // (255, 0, 0).
    struct Case { const char* name; bool enabled, blit; int skyR, skyG; };
    const Case cases[] = {{"inverting", true, true, 0, 255}, {"not blitting", true, false, 255, 0},
                          {"disabled", false, true, 255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one component, so both switches are set anew each time round.
        effect->SetEnabled(c.enabled);
        effect->blit = c.blit;
        ImageRGBA img = Frame();
        Px sky = At(img, 100, 60);
        EXPECT_NEAR(sky.r, c.skyR, 3);
        EXPECT_NEAR(sky.g, c.skyG, 3);
        // This pixel is in the corner panel. Had the effect run after the canvas, its blue would
        // have turned to yellow, with blue at 0.
        Px ui = At(img, 5, 5);
        EXPECT_GT(ui.b, 250) << "the canvas is drawn after the effect";
        EXPECT_LT(ui.r, 5);
    }
}

// Held back (the module still loading), the scene is neither drawn nor asked for its pictures,
// while the interface is.
TEST_F(SceneRenderTest, HeldBackSceneLeavesBlackUnderTheCanvas) {
    testing_support::ScratchDir scratch("render-held-back");
    ImageRGBA white;
    white.Resize(8, 8);
    std::fill(white.pixels.begin(), white.pixels.end(), std::uint8_t(255));
    ASSERT_TRUE(WritePng(scratch.File("white.png"), white));
    auto picture = Texture2D::LoadPng(scratch.File("white.png"));
    ASSERT_NE(picture, nullptr);
    auto mat = Mat("Unlit/Texture", Color(1, 1, 1, 1));
    mat->SetTexture("_MainTex", picture);
    // The quad is larger than the view, so the sky pixel below reads the picture as soon as the
    // scene is drawn.
    AddQuad("picture", Vector3(0, 0, 0), 4000, mat);
    AddCornerPanel(AddCanvas());
    struct Case { const char* name; bool drawScene; int sky; };
    // The held-back case comes first, while nothing has yet drawn the picture or asked for its
    // pixels.
    for (const Case& c : {Case{"held back", false, 0}, Case{"drawn", true, 255}}) {
        SCOPED_TRACE(c.name);
        ImageRGBA img = Frame(160, 90, c.drawScene);
        EXPECT_NEAR(At(img, 100, 60).r, c.sky, 3);
        EXPECT_GT(At(img, 5, 5).b, 250);
        // Checked just for the held-back frame: a drawn picture may have been decoded and let go
        // again, so the flag would say nothing there.
        if (!c.drawScene) {
            EXPECT_FALSE(picture->pixelsInMemory());
        }
    }
}

// Screen points to the local points of interface rectangles, as the labels place themselves.
TEST_F(SceneRenderTest, ScreenPointsBecomeLocalPointsOfRectangles) {
    Screen::width = 1280;
    Screen::height = 720;
    SceneObject* canvasObj = AddCanvas();
    // No frame is rendered in this test, so the canvas is given its screen size by hand before any
    // point is converted.
    canvasObj->GetComponent<Canvas>()->ApplyScreen(1280, 720);
    SceneObject* parent = scene.CreateObject("StarParent", canvasObj->transform(), true);
    auto* rt = parent->rectTransform();
    rt->anchorMin = rt->anchorMax = Vector2(0.5f, 0.5f);
    rt->sizeDelta = Vector2(400, 200);
    struct Case { const char* name; float rollDeg; Vector2 screen; Vector2 local; bool inside; };
    // k is 2 / 3, so 150 canvas units are 100 pixels: the point at x = 740 must come back as local
    // x = 150.
    const float k = 720.f / 1080.f;  // canvas units to pixels
    // The rectangle reaches 200 units sideways and 100 up and down from its centre, so local (0,
    // 150) is outside. Turned by 90 degrees, its own x axis points up the screen; the same screen
    // point becomes (150, 0) and falls inside.
    const Case cases[] = {
        {"centre", 0, {640, 360}, {0, 0}, true},
        {"right of centre", 0, {640 + 150 * k, 360}, {150, 0}, true},
        {"outside", 0, {640, 360 + 150 * k}, {0, 150}, false},
        {"rolled a quarter turn", 90, {640, 360 + 150 * k}, {150, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt->localRotation = Quaternion::Euler(0, 0, c.rollDeg);
        Vector2 local;
        ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, c.screen, nullptr, local));
        EXPECT_NEAR(local.x, c.local.x, 0.05);
        EXPECT_NEAR(local.y, c.local.y, 0.05);
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(*rt, c.screen), c.inside);
    }
    // A world point on the camera's axis lands at the screen centre.
    Vector2 s = RectTransformUtility::WorldToScreenPoint(camera, Vector3(0, 0, 500));
    EXPECT_NEAR(s.x, 640, 0.01);
    EXPECT_NEAR(s.y, 360, 0.01);
}

TEST_F(SceneRenderTest, WarmFramesAllocateNothing) {
    // The scene mixes quads, lines, 3D text and canvas text, so the count at the end covers the
    // drawing path of each.
    for (int i = 0; i < 50; ++i)
        AddQuad("q", Vector3(float(i * 10 - 250), 0, 0), 5, Mat("Unlit/Color", Color(1, 1, 1, 1)));
    for (int i = 0; i < 20; ++i) {
        SceneObject* line = scene.CreateObject("line");
        auto* lr = line->AddComponent<LineRenderer>();
        lr->sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit/Line"));
        lr->SetPositions({Vector3(float(i), 0, 0), Vector3(float(i), 100, 0), Vector3(float(i) + 50, 100, 0)});
    }
    SceneObject* label = scene.CreateObject("label");
    label->AddComponent<TextMesh>()->text = "织女星";
    SceneObject* canvasObj = AddCanvas();
    SceneObject* t = scene.CreateObject("Text", canvasObj->transform(), true);
    t->AddComponent<Text>()->text = "<color=#FF0000>参宿七</color>";
    // The first frames may allocate while buffers and caches fill; three of them let that settle
    // before counting.
    for (int i = 0; i < 3; ++i) Frame();
    ImageRGBA img;
    // Sized before counting so that the read-back need not grow it. Frame is not used for the
    // measured frame because it builds a new image each time.
    img.Resize(160, 90);
    long before = testing_support::AllocationCount();
    // The same size as the warm-up frames, so nothing has to be resized for it.
    device->BeginFrame(160, 90);
    renderer->Render(scene);
    device->ReadPixels(img);
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
}

}  // namespace
}  // namespace skymap::test

namespace skymap::test {
namespace {

// The shipped scene: every object the sky-map code looks up by name exists, and the north letter
// stands where the camera looks at start.
TEST_F(SceneRenderTest, ShippedSceneHasTheNamedObjects) {
    // Removes the fixture's own CameraRoot and Main Camera, which would otherwise be found by name
    // in place of the shipped ones. The `camera` member is invalid from here on, so the test looks
    // up its own.
    scene.Clear();
    // The fixture sets just the render asset folders; loading a scene by name needs the resource
    // roots too.
    Resources::SetRoots(SKYMAP_TEST_GENERATED_ASSETS, SKYMAP_TEST_ASSETS);
    SceneObject* tmpl = Resources::LoadScene("scene");
    ASSERT_NE(tmpl, nullptr);
    // The loaded scene is one template object. Each of its children is instantiated without a
    // parent, so they become the top-level objects.
    for (int i = 0; i < tmpl->transform()->childCount(); ++i)
        scene.Instantiate(*tmpl->transform()->GetChild(i)->gameObject(), nullptr);
    const char* paths[] = {"CameraRoot/Main Camera/Quad/ArrowRoot/Arrow", "CameraRoot/Main Camera/Quad/ArrowRoot/Pos",
                           "CameraRoot/Main Camera/Quad/Pos", "CameraRoot/Main Camera/Quad/Pos2",
                           "CameraRoot/Main Camera/Quad/Text", "Stars/ConstellationParent", "Stars/Nebula",
                           "Stars/Galaxy", "Planets", "DLight", "WorldDir", "Canvas_Cam"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        // The search uses the last part of the path: "Stars/Nebula" looks for "Nebula". With no
        // slash, rfind gives npos, and adding 1 wraps to 0, so "Planets" is kept whole. The full
        // path serves the trace message.
        EXPECT_NE(scene.FindDepthFirst(nullptr, std::string_view(p).substr(std::string_view(p).rfind('/') + 1)), nullptr);
    }
    SceneObject* camObj = scene.FindDepthFirst(nullptr, "Main Camera");
    ASSERT_NE(camObj, nullptr);
    Camera* cam = camObj->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(camObj->transform()->position().z, -700.f);
    ImageRGBA img = Frame(320, 180);
    SceneObject* north = scene.FindDepthFirst(nullptr, "N");
    ASSERT_NE(north, nullptr);
    Vector3 s = cam->WorldToScreenPoint(north->transform()->position());
    int lit = 0;
    // Counts bright pixels in a 24 × 24 window around the letter's projected position, since its
    // strokes need not cross the exact centre.
    for (int y = int(s.y) - 12; y < int(s.y) + 12; ++y)
        for (int x = int(s.x) - 12; x < int(s.x) + 12; ++x) lit += At(img, x, y).r > 120;
    EXPECT_GT(lit, 4) << "the north letter is drawn";
}

}  // namespace
}  // namespace skymap::test
