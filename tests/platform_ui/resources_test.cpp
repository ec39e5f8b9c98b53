/*
 * Loads layouts and prefabs from the fixture folder and checks the objects built from them.
 * Resources::Load gives a cached template per path; the tests instantiate a copy of it, and then
 * poke that copy with taps, text and keys. Failed loads return null and log a warning, so several
 * tests capture the log and count its entries. The last test parses JSON text directly through
 * Prefab and adds a component type of its own.
 */
#include "ui_fixture.h"

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/ui/prefab.h"

namespace skymap {
namespace {

using testing::UiFixture;

class UiResources : public UiFixture {
protected:
    void SetUp() override {
        // The base setup unloads cached resources, so each test loads its files afresh and their
        // warnings appear again.
        UiFixture::SetUp();
        Resources::SetRoots("", SKYMAP_UI_FIXTURES);
    }
};

TEST_F(UiResources, LayoutWithButtonAndText) {
    // The capture has to exist before the first load, since the warnings come while the layout is
    // being built. The second load comes from the cache and adds none.
    LogCapture logs;
    SceneObject* tmpl = Resources::Load("UI/DlgSample/DlgSample");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(Resources::Load("UI/DlgSample/DlgSample"), tmpl) << "cached per path";
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "unknown component type \"Sparkle\""));
    EXPECT_EQ(logs.Count(LogLevel::Warning), 1) << "nothing else in the layout is unknown";

    // The template is shared by later loads of the same path, so listeners and changes go on a
    // copy.
    SceneObject* dlg = Instantiate(*tmpl, canvasObject->transform());
    ASSERT_NE(dlg->rectTransform(), nullptr);
    Transform* home = dlg->transform()->Find("Home");
    ASSERT_NE(home, nullptr);
    auto* text = home->Find("Text")->gameObject()->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "返回");
    EXPECT_EQ(text->fontSize, 36);
    EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
    EXPECT_FALSE(text->raycastTarget);
    auto* image = home->gameObject()->GetComponent<Image>();
    EXPECT_EQ(image->sprite, "UI/DlgSample/home");
    EXPECT_EQ(image->type, ImageType::Sliced);
    EXPECT_NEAR(image->color.a, 0.8f, 0.002f);
    // The layout can leave a child switched off, and Find still returns it.
    EXPECT_FALSE(dlg->transform()->Find("Input")->gameObject()->activeSelf());

    // "Home" hangs 40 units in from the top-left corner, 200×100.
    int clicks = 0;
    home->gameObject()->GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    // With y pointing up, the button spans x 40..240 and y 940..1040. This tap hits its centre,
    // and the next one at x = 300 passes its right edge.
    Tap({40 + 100, 1080 - 40 - 50});
    EXPECT_EQ(clicks, 1);
    Tap({300, 1080 - 40 - 50});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiResources, InputFieldTakesTypedTextUpToItsLimit) {
    SceneObject* dlg = Instantiate(*Resources::Load("UI/DlgSample/DlgSample"), canvasObject->transform());
    SceneObject* input = dlg->transform()->Find("Input")->gameObject();
    // The field starts inactive in the layout and has to be switched on before a tap can focus it.
    input->SetActive(true);
    auto* field = input->GetComponent<InputField>();
    ASSERT_NE(field->textComponent, nullptr) << "bound to the copy's own child";
    EXPECT_EQ(field->textComponent->gameObject()->parent(), input);
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

    Tap({960, 540 - 200});
    EXPECT_TRUE(field->isFocused());
    // Seven characters are typed and four are kept. The limit counts characters, not bytes: the
    // four kept here take 12 bytes in UTF-8.
    InputFeed::Text("天狼星座abc");
    Frame();
    EXPECT_EQ(field->text(), "天狼星座");
    EXPECT_EQ(field->textComponent->text, "天狼星座");
    EXPECT_FALSE(input->transform()->Find("Placeholder")->gameObject()->activeSelf());
    // Removes one whole character, not just its last byte.
    InputFeed::KeyDown(KeyCode::Backspace);
    Frame();
    EXPECT_EQ(field->text(), "天狼星");
    InputFeed::KeyDown(KeyCode::Return);
    Frame();
    // The typed burst gives one change notification with the text already cut. Return adds no
    // change, only the end of editing with the final text.
    EXPECT_EQ(changes, (std::vector<std::string>{"天狼星座", "天狼星"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"天狼星"}));
    EXPECT_FALSE(field->isFocused());
}

TEST_F(UiResources, MissingOrBadResourcesAreNull) {
    struct Case { const char* path; const char* logged; };
    // The last path climbs out with ".." and is answered like a missing resource, although
    // Models/Planet loads under its plain name.
    const Case cases[] = {
        {"UI/DlgNone/DlgNone", "no resource \"UI/DlgNone/DlgNone\""},
        {"Models/Broken", "not valid JSON"},
        {"../platform_ui/fixtures/Models/Planet", "no resource"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh capture per case makes the count per path; the second load returns null again
        // without another warning.
        LogCapture logs;
        EXPECT_EQ(Resources::Load(c.path), nullptr);
        EXPECT_TRUE(logs.Contains(LogLevel::Warning, c.logged));
        EXPECT_EQ(Resources::Load(c.path), nullptr);
        EXPECT_EQ(logs.Count(LogLevel::Warning), 1) << "one warning per path";
    }
    EXPECT_EQ(Resources::LoadTexture("UI/DlgSample/home"), nullptr) << "no texture loader registered";
}

TEST_F(UiResources, PrefabPlacementAndChildren) {
    SceneObject* tmpl = Resources::Load("Models/Planet");
    ASSERT_NE(tmpl, nullptr);
    // A prefab that is not a UI element gets a plain transform, not a rect transform.
    EXPECT_EQ(tmpl->rectTransform(), nullptr);
    SceneObject* planet = Instantiate(*tmpl, nullptr);
    EXPECT_EQ(planet->transform()->localPosition, Vector3(0, 0, 777));
    EXPECT_EQ(planet->transform()->localScale, Vector3(2, 2, 2));
    const Vector3 ring = planet->transform()->Find("Ring")->position();
    // Turned 90° about y and scaled 2: the ring's local +x lands on world −z.
    EXPECT_NEAR(ring.x, 0, 1e-4f);
    // A local offset of 1 doubled by the scale is 2, so z is 777 − 2 = 775.
    EXPECT_NEAR(ring.z, 777 - 2, 1e-3f);
}

TEST_F(UiResources, FactoryTakesOtherAreasComponents) {
    struct Spin : Component {
        float speed = 0;
        SKYMAP_CLONEABLE(Spin)
    };
    // Registration has to come before any text that names the type. The reader adds the component
    // itself and then fills its fields from the JSON.
    ComponentFactory::Register("Spin", [](SceneObject& o, const nlohmann::json& j, PrefabContext& ctx) {
        json_read::Float(j, "speed", o.AddComponent<Spin>()->speed, ctx);
    });
    // The second entry names no type; it is passed over and the object is still built with its
    // Spin.
    auto obj = Prefab::FromText(R"({"name":"S","components":[{"type":"Spin","speed":2.5},{"speed":1}]})", "test", false);
    ASSERT_NE(obj, nullptr);
    ASSERT_NE(obj->GetComponent<Spin>(), nullptr);
    EXPECT_FLOAT_EQ(obj->GetComponent<Spin>()->speed, 2.5f);

    // Capturing starts only now, so the count at the end covers just the broken text and the scene
    // below.
    LogCapture logs;
    EXPECT_EQ(Prefab::FromText("[1,2", "test", false), nullptr);
    // The roots of the array become children of a single scene object, in the order they are
    // written.
    auto scene = Prefab::SceneFromText(
        R"([{"name":"ES","components":[{"type":"EventSystem","pixelDragThreshold":20}]},
            {"name":"Canvas_Cam","rect":{},"components":[{"type":"Canvas","renderMode":"ScreenSpaceCamera"}]}])",
        "scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->transform()->childCount(), 2);
    // The module instantiates each root; every built-in component must survive the copy.
    SceneObject* es = Instantiate(*scene->transform()->GetChild(0)->gameObject(), nullptr);
    ASSERT_NE(es->GetComponent<EventSystem>(), nullptr);
    // 20 differs from the 10 px threshold that the drag tests run with, so a copy that fell back
    // to the default would show up here.
    EXPECT_EQ(es->GetComponent<EventSystem>()->pixelDragThreshold, 20);
    SceneObject* cam = Instantiate(*scene->transform()->GetChild(1)->gameObject(), nullptr);
    ASSERT_NE(cam->rectTransform(), nullptr);
    ASSERT_NE(cam->GetComponent<Canvas>(), nullptr);
    EXPECT_EQ(cam->GetComponent<Canvas>()->renderMode, RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(logs.Count(LogLevel::Warning), 1) << "only the bad JSON";
}

}  // namespace
}  // namespace skymap
