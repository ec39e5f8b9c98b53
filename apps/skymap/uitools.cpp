#include "apps/skymap/uitools.h"

#include <algorithm>
#include <vector>

#include "core/AppEntry.h"
#include "platform/services/host.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace skymap::app {

namespace {
// The interface root first (where the dialogs live), then every other root canvas.
std::vector<SceneObject*> CanvasRoots() {
    std::vector<SceneObject*> roots;
    if (AppEntry::Instance && AppEntry::Instance->UIRoot) roots.push_back(AppEntry::Instance->UIRoot->gameObject());
    for (Canvas* c : Canvas::all())
        if (c->isRootCanvas() && c->gameObject() &&
            std::find(roots.begin(), roots.end(), c->gameObject()) == roots.end())
            roots.push_back(c->gameObject());
    return roots;
}

void AppendTree(std::string& out, const SceneObject& obj) {
    out += "{\"name\":";
    AppendJsonString(out, obj.name);
    out += ",\"active\":";
    out += obj.activeInHierarchy() ? "true" : "false";
    if (const Text* t = obj.GetComponent<Text>()) {
        out += ",\"text\":";
        AppendJsonString(out, t->text);
    }
    out += ",\"children\":[";
    bool first = true;
    for (const auto& child : obj.children()) {
        if (!first) out += ",";
        first = false;
        AppendTree(out, *child);
    }
    out += "]}";
}
}  // namespace

SceneObject* FindElement(const std::string& path) {
    const std::vector<SceneObject*> roots = CanvasRoots();
    if (roots.empty()) return nullptr;
    if (path.empty()) return roots.front();
    for (SceneObject* root : roots)
        if (Transform* t = root->transform()->Find(path)) return t->gameObject();
    return nullptr;
}

bool ElementScreenCentre(const std::string& path, Vector2* out) {
    SceneObject* obj = FindElement(path);
    if (!obj || !obj->rectTransform()) return false;
    Canvas::ForceUpdateCanvases();
    Vector3 corners[4];
    obj->rectTransform()->GetWorldCorners(corners);
    // A screen-space canvas's world units are screen pixels.
    *out = Vector2((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
    return true;
}

bool SetInputFieldText(const std::string& path, const std::string& text) {
    SceneObject* obj = FindElement(path);
    InputField* field = obj ? obj->GetComponent<InputField>() : nullptr;
    if (!field) return false;
    field->SetText(text);
    return true;
}

bool DumpUiTree(const std::string& path, std::string* out) {
    SceneObject* obj = FindElement(path);
    if (!obj) return false;
    out->clear();
    AppendTree(*out, *obj);
    return true;
}

}  // namespace skymap::app
