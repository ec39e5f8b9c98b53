// "dump labels": the names whose labels are active and on screen, in the order they were made.
// Only the bodies' permanent labels exist so far; stars and constellations stay empty lists.
#include <string>

#include "core/Dumps.h"
#include "labels/DlgStarTips.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/ui/ui.h"

namespace skymap {
namespace {

bool OnScreen(const Transform* label) {
    const Vector3 p = label->position();  // screen pixels on a screen-space canvas
    return p.x >= 0 && p.y >= 0 && p.x <= float(Screen::width) && p.y <= float(Screen::height);
}

std::string DumpLabels() {
    std::string bodies = "[";
    bool first = true;
    if (DlgStarTips::Exists()) {
        for (const auto& [body, label] : DlgStarTips::singleton().Binding) {
            Transform* t = label.get();
            if (!body || !t || !t->gameObject()->activeInHierarchy() || !OnScreen(t)) continue;
            const Text* text = t->gameObject()->GetComponentInChildren<Text>(false);
            if (!text) continue;
            if (!first) bodies += ",";
            first = false;
            AppendJsonString(bodies, text->text);
        }
    }
    bodies += "]";
    return "\"stars\":[],\"constellations\":[],\"bodies\":" + bodies;
}

}  // namespace

SKYMAP_DUMP("labels", DumpLabels);

}  // namespace skymap
