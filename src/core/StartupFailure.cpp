/*
 * Logs which piece failed to load and, when the entry and its UIRoot exist, adds one centred text
 * object under that root.
 */
#include "core/StartupFailure.h"

#include "core/AppEntry.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace skymap {

void StartupFailure::Show(const std::string& what) {
    // Set before the early return, so Shown() is true even when only the log got the message.
    s_shown = true;
    Log::Error("skymap cannot start: the " + what + " could not be loaded");
    AppEntry* entry = AppEntry::Instance;
    if (!entry || !entry->UIRoot) return;
    SceneObject* obj = Scene::Current().CreateObject("StartupFailure", entry->UIRoot, true);
    auto* rect = dynamic_cast<RectTransform*>(obj->transform());
    if (rect) {
        // Anchors at opposite corners with a zero sizeDelta stretch the rectangle over its whole
        // parent.
        rect->anchorMin = Vector2{0, 0};
        rect->anchorMax = Vector2{1, 1};
        rect->sizeDelta = Vector2{0, 0};
    }
    Text* text = obj->AddComponent<Text>();
    text->text = "星图数据加载失败，请重新安装或更新应用\nThe star catalogue could not be loaded.";
    text->fontSize = 48;
    text->color = Color{1, 1, 1, 1};
    text->alignment = TextAnchor::MiddleCenter;
}

}  // namespace skymap
