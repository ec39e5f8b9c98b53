// Frame time of a full sky at 1280×720 headless, 60° field: 10 000 point-sprite stars in one merged
// mesh, the 540 grid lines (about 130 000 segments) and 50 text labels. The frame budget is 33 ms.
#include "platform/render/render.h"
#include "platform/render/render_device.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace skymap {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct Sky {
    std::unique_ptr<RenderBackend> backend;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<SceneRenderer> renderer;
    Camera* camera = nullptr;
    std::vector<Text*> labels;
    SceneObject *starsObj = nullptr, *gridObj = nullptr, *canvasObj = nullptr;
    void Show(bool stars, bool grid, bool canvas) {
        starsObj->SetActive(stars);
        gridObj->SetActive(grid);
        canvasObj->SetActive(canvas);
    }

    Sky() {
        Resources::SetRoots(SKYMAP_BENCH_GENERATED_ASSETS, SKYMAP_BENCH_ASSETS);
        SetRenderAssetFolders({SKYMAP_BENCH_GENERATED_ASSETS, SKYMAP_BENCH_ASSETS});
        std::string error;
        backend = CreateHeadlessBackend(kWidth, kHeight, &error);
        if (!backend) return;
        device = RenderDevice::Create(*backend, &error);
        if (!device) return;
        renderer = std::make_unique<SceneRenderer>(*device);
        Scene& scene = Scene::Current();
        scene.Clear();
        SceneObject* root = scene.CreateObject("CameraRoot");
        root->transform()->localRotation = Quaternion::Euler(-30, 20, 0);
        SceneObject* cam = scene.CreateObject("Main Camera", root->transform());
        cam->transform()->localPosition = Vector3(0, 0, -700);
        camera = cam->AddComponent<Camera>();
        camera->fieldOfView = 60;
        AddStars(scene);
        AddGrid(scene);
        AddLabels(scene);
    }

    // One quad per star facing the centre, sizes and tints as the merged legacy mesh has them.
    void AddStars(Scene& scene) {
        auto mesh = std::make_shared<Mesh>();
        auto& v = mesh->EditVertices();
        auto& uv = mesh->EditUVs();
        auto& c = mesh->EditColors();
        auto& idx = mesh->EditIndices();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1, 1), mag(-1, 7);
        for (int i = 0; i < 10000; ++i) {
            Vector3 d(u(rng), u(rng), u(rng));
            if (d.sqrMagnitude() < 1e-4f) d = Vector3(0, 0, 1);
            d = d.normalized();
            Quaternion q = Quaternion::LookRotation(d);
            float size = (9 - std::clamp(mag(rng), 0.f, 7.f)) * 0.5f * 6;
            Vector3 p = d * 777;
            auto base = std::uint32_t(v.size());
            for (auto [x, y] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}}) {
                v.push_back(p + q * Vector3(x * size, y * size, 0));
                uv.emplace_back(x + 0.5f, y + 0.5f);
                c.emplace_back(std::uint8_t(200 + i % 55), 220, std::uint8_t(255 - i % 60), 255);
            }
            idx.insert(idx.end(), {base, base + 3, base + 1, base + 3, base, base + 2});
        }
        mesh->RecalculateBounds();
        mesh->MarkChanged();
        SceneObject* stars = starsObj = scene.CreateObject("Combined Mesh Legacy Unique");
        stars->AddComponent<MeshFilter>()->sharedMesh = mesh;
        auto mat = std::make_shared<Material>(Shader::Find("Unlit/LegacyStarSpectral"));
        mat->SetTexture("_MainTex", Resources::LoadTexture("Textures/Star/glow"));
        stars->AddComponent<MeshRenderer>()->sharedMaterial = mat;
    }

    // Meridians every degree (179 points each) and parallels every degree (361 points each).
    void AddGrid(Scene& scene) {
        SceneObject* root = gridObj = scene.CreateObject("grid_root");
        SceneObject* lv[4];
        for (int i = 0; i < 4; ++i) lv[i] = scene.CreateObject("lv" + std::to_string(i + 1), root->transform());
        auto level = [](int n) { n = ((n % 360) + 360) % 360; return n % 20 == 0 ? 0 : n % 10 == 0 ? 1 : n % 5 == 0 ? 2 : 3; };
        auto mat = std::make_shared<Material>(Shader::Find("Unlit/Line"));
        auto point = [](float a, float h) {
            float ar = a * 0.017453292f, hr = h * 0.017453292f;
            return Vector3(776 * std::cos(ar) * std::cos(hr), 776 * std::sin(hr), 776 * std::sin(ar) * std::cos(hr));
        };
        auto add = [&](int value, std::vector<Vector3> pts) {
            SceneObject* o = scene.CreateObject("line", lv[level(value)]->transform());
            auto* lr = o->AddComponent<LineRenderer>();
            lr->sharedMaterial = mat;
            lr->SetPositions(pts);
            lr->SetWidth(6);
            lr->SetColors(Color(0.3f, 0.55f, 0.85f, 0.45f));
        };
        for (int a = 0; a <= 360; ++a) {
            std::vector<Vector3> pts;
            for (int h = -89; h <= 89; ++h) pts.push_back(point(float(a), float(h)));
            add(a, std::move(pts));
        }
        for (int h = -89; h <= 89; ++h) {
            std::vector<Vector3> pts;
            for (int a = 0; a <= 360; ++a) pts.push_back(point(float(a), float(h)));
            add(h, std::move(pts));
        }
    }

    void AddLabels(Scene& scene) {
        SceneObject* canvas = canvasObj = scene.CreateObject("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>();
        const char* names[] = {"天狼星", "织女星", "参宿七", "北极星", "心宿一", "大角星", "五车二", "河鼓二", "毕宿五", "角宿一"};
        for (int i = 0; i < 50; ++i) {
            SceneObject* t = scene.CreateObject("label", canvas->transform(), true);
            auto* rt = t->rectTransform();
            rt->anchoredPosition = Vector2(float(i % 10) * 170 - 800, float(i / 10) * 180 - 400);
            rt->sizeDelta = Vector2(200, 50);
            auto* text = t->AddComponent<Text>();
            text->text = names[i % 10];
            text->fontSize = 28;
            text->color = Color(0.8f, 0.85f, 1, 1);
            labels.push_back(text);
        }
    }
};

Sky& TheSky() {
    static Sky* sky = new Sky();  // lives to the end of the process, past the scene's own statics
    return *sky;
}

// range(0): bit 0 stars, bit 1 grid, bit 2 labels.
void BM_SkyFrame(benchmark::State& state) {
    Sky& sky = TheSky();
    if (!sky.renderer) {
        state.SkipWithError("no headless context");
        return;
    }
    int parts = int(state.range(0));
    sky.Show(parts & 1, parts & 2, parts & 4);
    for (auto _ : state) {
        sky.device->BeginFrame(kWidth, kHeight);
        sky.renderer->Render(Scene::Current(), sky.camera);
        sky.device->Finish();
    }
    state.counters["draw_calls"] = sky.device->stats().drawCalls;
    state.counters["vertices"] = sky.device->stats().vertices;
}
BENCHMARK(BM_SkyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ArgName("parts")->Arg(7)->Arg(1)->Arg(2)->Arg(4)->Arg(0);

// The same frame while the labels follow their objects: positions change, texts do not.
void BM_SkyFrameMovingLabels(benchmark::State& state) {
    Sky& sky = TheSky();
    if (!sky.renderer) {
        state.SkipWithError("no headless context");
        return;
    }
    sky.Show(true, true, true);
    float t = 0;
    for (auto _ : state) {
        t += 1;
        for (std::size_t i = 0; i < sky.labels.size(); ++i)
            sky.labels[i]->rectTransform()->anchoredPosition.x += std::sin(t + float(i)) * 2;
        sky.device->BeginFrame(kWidth, kHeight);
        sky.renderer->Render(Scene::Current(), sky.camera);
        sky.device->Finish();
    }
}
BENCHMARK(BM_SkyFrameMovingLabels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace skymap

BENCHMARK_MAIN();
