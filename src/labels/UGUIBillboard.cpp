/*
 * Registers the component with the factory under its template name before main runs, and each
 * frame turns its element to face along world +Z.
 */
#include "labels/UGUIBillboard.h"

#include "platform/ui/prefab.h"

namespace skymap {

namespace {
[[maybe_unused]] const bool kRegistered = [] {
    ComponentFactory::Register("UGUIBillboard", [](SceneObject& o, const nlohmann::json&, PrefabContext&) {
        o.AddComponent<UGUIBillboard>();
    });
    return true;
}();
}  // namespace

void UGUIBillboard::Update() {
    Transform* t = transform();
    if (t) t->LookAt(t->position() + Vector3(0, 0, 1), Vector3(0, 1, 0));
}

}  // namespace skymap
