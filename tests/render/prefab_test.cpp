// Render components from prefab JSON, materials by path, and the object's own material copy.
#include "platform/core/log.h"
#include "platform/ui/prefab.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

namespace skymap::test {
namespace {

// Turns short JSON descriptions into objects and checks the components and materials that come
// out, without drawing anything. SetUp points the resource loader at the two test asset folders
// and registers the render resources, so material paths resolve both in direct LoadMaterial calls
// and inside prefab text. Text cases go through Prefab::FromText with a log capture where a
// warning is expected. The last test instantiates a loaded template into the shared current Scene,
// so it clears that scene before and after.
class PrefabTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoots(SKYMAP_TEST_GENERATED_ASSETS, SKYMAP_TEST_ASSETS);
        RegisterRenderResources();
    }
};

TEST_F(PrefabTest, MaterialsLoadByPathAndMissingOnesAreNull) {
    auto star = LoadMaterial("Models/Materials/Star_Lv1");
    ASSERT_NE(star, nullptr);
    ASSERT_NE(star->shader(), nullptr);
    EXPECT_EQ(star->shader()->name(), "Unlit/StarSprite");
    EXPECT_EQ(star->renderQueue(), 3000);
    EXPECT_NE(star->GetTexture("_MainTex"), nullptr) << "the generated star sprite";
    EXPECT_EQ(LoadMaterial("Models/Materials/Star_Lv1"), star) << "one shared template per path";

    // The capture starts after the successful loads, so what it holds comes from the missing path.
    LogCapture log;
    EXPECT_EQ(LoadMaterial("Models/Materials/NoSuchMaterial"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "NoSuchMaterial"));
}

TEST_F(PrefabTest, ComponentsComeFromTheirFields) {
    const char* json = R"({"name": "thing", "components": [
        {"type": "MeshFilter", "mesh": "custom", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "uv": [[0,0],[1,0],[0,1]],
         "triangles": [0, 1, 2]},
        {"type": "MeshRenderer", "material": {"shader": "Unlit/Color", "renderQueue": 3100,
                                              "properties": {"_Color": "#ff000080", "_Alpha": 0.5}}},
        {"type": "TextMesh", "text": "北", "fontSize": 30, "anchor": "LowerRight", "alignment": "Right"},
        {"type": "LineRenderer", "positions": [[0,0,0],[0,0,5]], "width": 2, "color": [0, 1, 0, 1], "loop": true},
        {"type": "Camera", "fieldOfView": 45, "farClipPlane": 3000},
        {"type": "Light", "lightType": "Point", "intensity": 2}]})";
    auto obj = Prefab::FromText(json, "test", false);
    ASSERT_NE(obj, nullptr);
    auto* mf = obj->GetComponent<MeshFilter>();
    ASSERT_TRUE(mf && mf->sharedMesh);
    EXPECT_EQ(mf->sharedMesh->vertexCount(), 3);
    EXPECT_EQ(mf->sharedMesh->indices().size(), 3u);
    auto* mr = obj->GetComponent<MeshRenderer>();
    ASSERT_TRUE(mr && mr->sharedMaterial);
    EXPECT_EQ(mr->sharedMaterial->renderQueue(), 3100);
    // The colour's last byte is 0x80 = 128, which becomes 128 / 255, about 0.502, and not exactly
    // one half.
    EXPECT_FLOAT_EQ(mr->sharedMaterial->GetColor("_Color").a, 128.f / 255.f);
    EXPECT_FLOAT_EQ(mr->sharedMaterial->GetFloat("_Alpha"), 0.5f);
    auto* tm = obj->GetComponent<TextMesh>();
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->text, "北");
    EXPECT_EQ(tm->anchor, TextMeshAnchor::LowerRight);
    EXPECT_EQ(tm->alignment, TextMeshAlignment::Right);
    auto* lr = obj->GetComponent<LineRenderer>();
    ASSERT_NE(lr, nullptr);
    // Setting `loop` closes the line without adding a point: the count stays at the two positions
    // given.
    EXPECT_EQ(lr->positionCount(), 2);
    // The single `width` field must reach the end of the line too.
    EXPECT_FLOAT_EQ(lr->endWidth(), 2.f);
    EXPECT_TRUE(lr->loop());
    EXPECT_FLOAT_EQ(obj->GetComponent<Camera>()->fieldOfView, 45.f);
    EXPECT_EQ(obj->GetComponent<Light>()->type, LightType::Point);
}

TEST_F(PrefabTest, BrokenFieldsAreReportedAndLeftOut) {
    // `warning` is a fragment the log must contain. For something that cannot be found it is the
    // missing name itself, so the message has to say what was asked for.
    struct Case { const char* name; const char* json; const char* warning; };
    // The first case has one vertex but indices 0, 1 and 2, so 1 and 2 point past the end.
    const Case cases[] = {
        {"triangles past the vertices", R"({"components": [{"type": "MeshFilter", "mesh": "custom",
            "vertices": [[0,0,0]], "triangles": [0, 1, 2]}]})", "do not fit"},
        {"unknown mesh kind", R"({"components": [{"type": "MeshFilter", "mesh": "teapot"}]})", "teapot"},
        {"missing shader", R"({"components": [{"type": "MeshRenderer", "material": {"shader": "No/Shader"}}]})",
         "No/Shader"},
        {"missing material", R"({"components": [{"type": "MeshRenderer", "material": "Models/Materials/Gone"}]})", "Gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps one case's warning from satisfying the next.
        LogCapture log;
        auto obj = Prefab::FromText(c.json, "test", false);
        ASSERT_NE(obj, nullptr) << "the object itself is still made";
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
        // Having no mesh and having a mesh without triangles are both accepted; what must not
        // survive is an index list that points past the vertices.
        if (auto* mf = obj->GetComponent<MeshFilter>(); mf && mf->sharedMesh) {
            EXPECT_TRUE(mf->sharedMesh->indices().empty());
        }
        // The renderer may still be there when its material failed, but then it must hold null.
        if (auto* mr = obj->GetComponent<MeshRenderer>()) {
            EXPECT_EQ(mr->sharedMaterial, nullptr);
        }
    }
}

TEST_F(PrefabTest, ReadingTheMaterialGivesTheObjectItsOwnCopy) {
    SceneObject* tmpl = Resources::Load("Models/Nebula");
    ASSERT_NE(tmpl, nullptr);
    Scene& scene = Scene::Current();
    scene.Clear();
    SceneObject* a = scene.Instantiate(*tmpl, nullptr);
    SceneObject* b = scene.Instantiate(*tmpl, nullptr);
    auto* ra = a->GetComponent<MeshRenderer>();
    auto* rb = b->GetComponent<MeshRenderer>();
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->sharedMaterial, rb->sharedMaterial) << "copies share the template's material";
    // Calling material() swaps this renderer's sharedMaterial for a private copy. From here on
    // `ra` and `rb` point to different materials, and writes through `own` stay with `a`.
    Material* own = ra->material();
    own->SetFloat("_Alpha", 0.25f);
    EXPECT_NE(ra->sharedMaterial, rb->sharedMaterial);
    EXPECT_EQ(ra->material(), own) << "the copy is made once";
    // The 0.25 went into the copy, so the template's material, which `b` still uses, keeps 1.
    EXPECT_FLOAT_EQ(rb->sharedMaterial->GetFloat("_Alpha"), 1.f);
    EXPECT_TRUE(own->HasProperty("_Texture"));
    scene.Clear();
}

}  // namespace
}  // namespace skymap::test
