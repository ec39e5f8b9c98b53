// "dump labels": the names whose labels are active and on screen, in the order they were made,
// each with the screen point of its label and of its object, in pixels from the bottom left; a
// constellation also with how far its figure is drawn (0 hidden, 1 full length).
#include <cmath>
#include <cstdio>
#include <string>

#include "core/Dumps.h"
#include "labels/DlgStarTips.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "sky/SkyObjects.h"

namespace skymap {
namespace {

bool OnScreen(const Transform* label) {
    const Vector3 p = label->position();  // screen pixels on a screen-space canvas
    return p.x >= 0 && p.y >= 0 && p.x <= float(Screen::width) && p.y <= float(Screen::height);
}

const Text* ShownText(const Transform* t) {
    if (!t || !t->gameObject()->activeInHierarchy() || !OnScreen(t)) return nullptr;
    const Text* text = t->gameObject()->GetComponentInChildren<Text>(false);
    return text && text->color.a > 0 ? text : nullptr;
}

// The drawn share of a figure's full length, over its enabled segments.
double FigureDrawn(const ConstellationObject& co) {
    double drawn = 0, full = 0;
    for (const ConstellationLineCell& cell : co.line) {
        const LineRenderer* lr = cell.gameObject ? cell.gameObject->GetComponent<LineRenderer>() : nullptr;
        if (!lr) continue;
        full += cell.forward.magnitude();
        if (lr->enabled() && lr->positionCount() >= 2) drawn += (lr->GetPosition(1) - lr->GetPosition(0)).magnitude();
    }
    return full > 0 ? std::round(drawn / full * 100) / 100 : 0;
}

// One label: its name, its centre, its object's screen point, and what else it carries.
void AppendLabel(std::string& out, const Text& text, const Transform& label, const Transform* object,
                 const ConstellationObject* constellation) {
    auto tenth = [](float v) { return std::round(v * 10) / 10; };
    const Vector3 p = label.position();
    Vector3 o(0, 0, 0);
    if (Camera* camera = Camera::main(); camera && object) o = camera->WorldToScreenPoint(object->position());
    out += "{\"name\":";
    AppendJsonString(out, text.text);
    char buf[160];
    std::snprintf(buf, sizeof buf, ",\"x\":%.1f,\"y\":%.1f,\"object\":[%.1f,%.1f]", tenth(p.x), tenth(p.y), tenth(o.x),
                  tenth(o.y));
    out += buf;
    if (constellation) {
        std::snprintf(buf, sizeof buf, ",\"figure\":%.2f", FigureDrawn(*constellation));
        out += buf;
    }
    out += "}";
}

void AppendNamed(std::string& out, const std::vector<DlgStarTips::LiveLabel>& labels) {
    out += "[";
    bool first = true;
    for (const auto& l : labels) {
        const Transform* t = l.label.get();
        const Text* text = ShownText(t);
        if (!text) continue;
        if (!first) out += ",";
        first = false;
        const Transform* object = l.star ? l.star->trans : l.constellation ? l.constellation->position : nullptr;
        AppendLabel(out, *text, *t, object, l.constellation);
    }
    out += "]";
}

std::string DumpLabels() {
    std::string out = "\"stars\":";
    if (!DlgStarTips::Exists()) return out + "[],\"constellations\":[],\"bodies\":[]";
    const DlgStarTips& dlg = DlgStarTips::singleton();
    AppendNamed(out, dlg.StarLabels());
    out += ",\"constellations\":";
    AppendNamed(out, dlg.ConstellationLabels());
    out += ",\"bodies\":[";
    bool first = true;
    for (const auto& [body, label] : dlg.Binding) {
        const Text* text = body ? ShownText(label.get()) : nullptr;
        if (!text) continue;
        if (!first) out += ",";
        first = false;
        AppendLabel(out, *text, *label.get(), body.get(), nullptr);
    }
    return out + "]";
}

}  // namespace

SKYMAP_DUMP("labels", DumpLabels);

}  // namespace skymap
