/*
 * Builds trees of scene objects from JSON. The text is parsed, Build creates a detached root, and
 * BuildInto walks the element recursively: it sets the transform, passes component entries to
 * ComponentFactory and creates the children. Parsers write only the fields that are present and
 * well formed, so a component's defaults survive; problems are reported through PrefabContext and
 * the build goes on. Links between elements cannot resolve while the tree is incomplete, so they
 * are queued in the context, and Build runs them once the tree is finished. The parser registry is
 * shared by all builds and guarded by a mutex.
 */
#include "platform/ui/prefab.h"

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/ui/eventsystem.h"
#include "platform/core/log.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_scroll.h"

namespace skymap {

using nlohmann::json;

// ---- PrefabContext ----
void PrefabContext::Warn(std::string_view message) const {
    std::string line = source_;
    line += ": ";
    line += message;
    Log::Warning(line);
}

// An empty path or "." means `from` itself. A leading "/" starts at the root of the build, or at
// the topmost ancestor when no root is set, so "/Panel/Title" looks up "Panel/Title" from there. A
// miss is logged and gives null.
SceneObject* PrefabContext::Find(SceneObject& from, std::string_view path) const {
    if (path.empty() || path == ".") return &from;
    Transform* base = from.transform();
    if (path.front() == '/') {
        path.remove_prefix(1);
        base = root_ ? root_->transform() : from.transform()->root();
        if (path.empty()) return base->gameObject();
    }
    if (Transform* t = base->Find(path)) return t->gameObject();
    Warn("no element \"" + std::string(path) + "\" under \"" + from.name + "\"");
    return nullptr;
}

void PrefabContext::RunDeferred() {
    // Steps may add steps.
    for (size_t i = 0; i < deferred_.size(); ++i) {
        // Moved out before the call, because a step that adds another can reallocate the list
        // while this one runs. The loop uses an index and rereads the size for the same reason.
        auto fn = std::move(deferred_[i]);
        fn();
    }
    deferred_.clear();
}

// ---- readers ----
namespace json_read {

namespace {
// Null covers both an absent key and a `j` that is not an object, so the readers below stay silent
// in both cases. The pointer refers into `j`.
const json* Field(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}
void Bad(const PrefabContext& ctx, const char* key, const char* want) {
    ctx.Warn(std::string("field \"") + key + "\" is not " + want);
}
// Requires exactly `n` numbers. A bad element stops it with `out` partly written, which is why
// callers pass a temporary array and copy it only on success.
bool Floats(const json& v, float* out, size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// The pattern of all readers here: true only when `out` was written. An absent field returns false
// silently, a field of the wrong type returns false with a warning, and in both cases `out` keeps
// its value, so callers preload it with the default.
bool Float(const json& j, const char* key, float& out, const PrefabContext& ctx) {
    const json* v = Field(j, key);
    if (!v) return false;
    if (!v->is_number()) return Bad(ctx, key, "a number"), false;
    out = v->get<float>();
    return true;
}
bool Int(const json& j, const char* key, int& out, const PrefabContext& ctx) {
    const json* v = Field(j, key);
    if (!v) return false;
    // A number written with a fraction, such as 3.0, is parsed as floating point and refused here.
    if (!v->is_number_integer()) return Bad(ctx, key, "an integer"), false;
    out = v->get<int>();
    return true;
}
bool Bool(const json& j, const char* key, bool& out, const PrefabContext& ctx) {
    const json* v = Field(j, key);
    if (!v) return false;
    if (!v->is_boolean()) return Bad(ctx, key, "true or false"), false;
    out = v->get<bool>();
    return true;
}
bool String(const json& j, const char* key, std::string& out, const PrefabContext& ctx) {
    const json* v = Field(j, key);
    if (!v) return false;
    if (!v->is_string()) return Bad(ctx, key, "a string"), false;
    out = v->get<std::string>();
    return true;
}
bool Vec2(const json& j, const char* key, Vector2& out, const PrefabContext& ctx) {
    const json* v = Field(j, key);
    if (!v) return false;
    float f[2];
    if (!Floats(*v, f, 2)) return Bad(ctx, key, "[x, y]"), false;
    out = Vector2(f[0], f[1]);
    return true;
}
bool Vec3(const json& j, const char* key, Vector3& out, const PrefabContext& ctx) {
    const json* v = Field(j, key);
    if (!v) return false;
    float f[3];
    if (!Floats(*v, f, 3)) return Bad(ctx, key, "[x, y, z]"), false;
    out = Vector3(f[0], f[1], f[2]);
    return true;
}
// Accepts "#rrggbb", "#rrggbbaa", or an array of three or four numbers; alpha is 1 when left out.
// Array numbers are used as they are, without division by 255.
bool ColorValue(const json& j, const char* key, Color& out, const PrefabContext& ctx) {
    const json* v = Field(j, key);
    if (!v) return false;
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float c[4] = {0, 0, 0, 1};
            bool ok = true;
            // Seven characters give (7 - 1) / 2 = 3 pairs and nine give 4. For "#ff8000" the pairs
            // are 255, 128 and 0, so the colour is 1, about 0.502, 0, with alpha still 1.
            for (size_t i = 0; i < (s.size() - 1) / 2; ++i) {
                const int hi = HexDigit(s[1 + 2 * i]), lo = HexDigit(s[2 + 2 * i]);
                // HexDigit's -1 marks the whole string as bad; the number computed from it below
                // is then never copied to `out`.
                if (hi < 0 || lo < 0) ok = false;
                c[i] = static_cast<float>(hi * 16 + lo) / 255.f;
            }
            if (ok) {
                out = Color(c[0], c[1], c[2], c[3]);
                return true;
            }
        }
    } else if (v->is_array() && (v->size() == 3 || v->size() == 4)) {
        float c[4] = {0, 0, 0, 1};
        if (Floats(*v, c, v->size())) {
            out = Color(c[0], c[1], c[2], c[3]);
            return true;
        }
    }
    Bad(ctx, key, "a colour ([r,g,b,a] or \"#rrggbbaa\")");
    return false;
}

}  // namespace json_read

// ---- ComponentFactory ----
namespace {

using namespace json_read;

// The position of the matching name becomes the enum value, so each table must list its names in
// the order of the enumerators, starting at 0. Matching is case-sensitive, and an unknown name
// warns and leaves `out` alone.
template <class E, size_t N>
bool EnumField(const json& j, const char* key, E& out, const char* const (&names)[N], const PrefabContext& ctx) {
    std::string s;
    if (!String(j, key, s, ctx)) return false;
    for (size_t i = 0; i < N; ++i)
        if (s == names[i]) {
            out = static_cast<E>(i);
            return true;
        }
    ctx.Warn(std::string("unknown ") + key + " \"" + s + "\"");
    return false;
}

// A reference by path resolved once the tree exists; `fallbacks` are tried quietly when the
// field is absent.
template <class T>
void Reference(SceneObject& obj, const json& j, const char* key, std::initializer_list<const char*> fallbacks,
               PrefabContext& ctx, std::function<void(T*)> set) {
    std::string path;
    // A field of the wrong type also counts as not given: String warns and the fallbacks are used.
    const bool given = String(j, key, path, ctx);
    std::vector<std::string> tries;
    if (given) tries.push_back(path);
    else
        for (const char* f : fallbacks) tries.emplace_back(f);
    // Without a path or fallbacks nothing is queued, and the link keeps the component's default.
    if (tries.empty()) return;
    SceneObject* o = &obj;
    // The step runs after this function has returned, so paths and key are copied into it. It
    // keeps the raw object pointer and a reference to the context, and both must live until
    // RunDeferred is done.
    ctx.Defer([o, tries, given, set, &ctx, key = std::string(key)] {
        for (const auto& p : tries) {
            SceneObject* target = nullptr;
            // ctx.Find warns about a missing path, which suits a path someone wrote. Fallbacks are
            // guesses, so they go through Transform::Find without a message.
            if (given) target = ctx.Find(*o, p);
            else if (p.empty() || p == ".") target = o;
            else if (Transform* t = o->transform()->Find(p)) target = t->gameObject();
            if (!target) continue;
            // A RectTransform is reached through the object's own accessor, other types through
            // GetComponent. Returning from the step makes the first match win, so `set` runs at
            // most once and not at all when nothing matches.
            if constexpr (std::is_same_v<T, RectTransform>) {
                if (auto* rt = target->rectTransform()) return set(rt);
            } else {
                if (auto* c = target->GetComponent<T>()) return set(c);
            }
            if (given) ctx.Warn("\"" + p + "\" has no component for " + key);
        }
    });
}

void ReadGraphic(Graphic& g, const json& j, PrefabContext& ctx) {
    ColorValue(j, "color", g.color, ctx);
    Bool(j, "raycastTarget", g.raycastTarget, ctx);
}

void ReadSelectable(Selectable& s, SceneObject& obj, const json& j, PrefabContext& ctx) {
    Bool(j, "interactable", s.interactable, ctx);
    // With no path given, the graphic on the same object is used. Because the lookup is deferred,
    // that graphic may be listed after this component in the JSON.
    Reference<Graphic>(obj, j, "targetGraphic", {"."}, ctx, [&s](Graphic* g) { s.targetGraphic = g; });
}

// Touches the component only when the field is present, so its initial state is otherwise kept.
void ReadEnabled(Component& c, const json& j, PrefabContext& ctx) {
    bool enabled = true;
    if (Bool(j, "enabled", enabled, ctx)) c.SetEnabled(enabled);
}

// EnumField casts positions in these tables to enum values. Inserting or reordering a name without
// the same change in the enum would silently select the wrong value.
constexpr const char* kRenderModes[] = {"ScreenSpaceOverlay", "ScreenSpaceCamera"};
constexpr const char* kImageTypes[] = {"Simple", "Sliced", "Tiled", "Filled"};
constexpr const char* kFillMethods[] = {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"};
constexpr const char* kFontStyles[] = {"Normal", "Bold", "Italic", "BoldAndItalic"};
constexpr const char* kHWrap[] = {"Wrap", "Overflow"};
constexpr const char* kVWrap[] = {"Truncate", "Overflow"};
constexpr const char* kAnchors[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                    "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
constexpr const char* kDirections[] = {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
constexpr const char* kMovement[] = {"Unrestricted", "Elastic", "Clamped"};

// Each parser adds its component and reads the entry into it. Plain fields are set at once;
// anything that depends on another element goes through Reference or Defer.
void RegisterBuiltIns(std::map<std::string, ComponentFactory::Parser, std::less<>>& m) {
    m["Canvas"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Canvas>();
        EnumField(j, "renderMode", c->renderMode, kRenderModes, ctx);
        Int(j, "sortingOrder", c->sortingOrder, ctx);
        Bool(j, "overrideSorting", c->overrideSorting, ctx);
        Float(j, "planeDistance", c->planeDistance, ctx);
    };
    m["Image"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Image>();
        ReadGraphic(*c, j, ctx);
        // The texture is loaded only for a name that was given and is not empty.
        if (String(j, "sprite", c->sprite, ctx) && !c->sprite.empty()) c->texture = Resources::LoadTexture(c->sprite);
        // The key is "imageType" because "type" in the same entry already names the component.
        EnumField(j, "imageType", c->type, kImageTypes, ctx);
        EnumField(j, "fillMethod", c->fillMethod, kFillMethods, ctx);
        Float(j, "fillAmount", c->fillAmount, ctx);
        Int(j, "fillOrigin", c->fillOrigin, ctx);
        Bool(j, "fillClockwise", c->fillClockwise, ctx);
        Bool(j, "preserveAspect", c->preserveAspect, ctx);
        ReadEnabled(*c, j, ctx);
    };
    m["RawImage"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<RawImage>();
        ReadGraphic(*c, j, ctx);
        if (String(j, "texture", c->textureName, ctx) && !c->textureName.empty())
            c->texture = Resources::LoadTexture(c->textureName);
        // Read by hand, as there is no reader for four numbers; anything but exactly four warns
        // and leaves the default rectangle.
        if (auto it = j.find("uvRect"); it != j.end()) {
            if (it->is_array() && it->size() == 4 && std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); }))
                c->uvRect = Rect((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>());
            else
                ctx.Warn("field \"uvRect\" is not [x, y, width, height]");
        }
        ReadEnabled(*c, j, ctx);
    };
    m["Text"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Text>();
        ReadGraphic(*c, j, ctx);
        String(j, "text", c->text, ctx);
        String(j, "font", c->font, ctx);
        Int(j, "fontSize", c->fontSize, ctx);
        EnumField(j, "alignment", c->alignment, kAnchors, ctx);
        EnumField(j, "fontStyle", c->fontStyle, kFontStyles, ctx);
        Bool(j, "richText", c->richText, ctx);
        Float(j, "lineSpacing", c->lineSpacing, ctx);
        EnumField(j, "horizontalOverflow", c->horizontalOverflow, kHWrap, ctx);
        EnumField(j, "verticalOverflow", c->verticalOverflow, kVWrap, ctx);
        ReadEnabled(*c, j, ctx);
    };
    m["Shadow"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Shadow>();
        ColorValue(j, "effectColor", c->effectColor, ctx);
        Float(j, "effectDistance", c->effectDistance, ctx);
    };
    m["Mask"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Mask>();
        Bool(j, "showMaskGraphic", c->showMaskGraphic, ctx);
    };
    m["Button"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Button>();
        ReadSelectable(*c, o, j, ctx);
    };
    m["Toggle"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Toggle>();
        ReadSelectable(*c, o, j, ctx);
        // A toggle without "isOn" starts on.
        bool on = true;
        Bool(j, "isOn", on, ctx);
        Reference<Graphic>(o, j, "graphic", {"Checkmark", "Background/Checkmark", "Image"}, ctx,
                           [c, on](Graphic* g) { c->graphic = g; c->SetIsOnWithoutNotify(on); });
        // Sets the state at once, so that it holds even if no graphic is found. The deferred step
        // repeats it after attaching the graphic.
        c->SetIsOnWithoutNotify(on);
    };
    m["InputField"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<InputField>();
        ReadSelectable(*c, o, j, ctx);
        Int(j, "characterLimit", c->characterLimit, ctx);
        Bool(j, "readOnly", c->readOnly, ctx);
        std::string text;
        String(j, "text", text, ctx);
        Reference<Text>(o, j, "textComponent", {"Text", "Text Area/Text"}, ctx, [c](Text* t) { c->textComponent = t; });
        Reference<Graphic>(o, j, "placeholder", {"Placeholder", "Text Area/Placeholder"}, ctx,
                           [c](Graphic* g) { c->placeholder = g; });
        // Queued after the two references above and run in that order, so the text component and
        // the placeholder are already linked when the text is set.
        ctx.Defer([c, text] { c->SetTextWithoutNotify(text); });
    };
    m["Scrollbar"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<Scrollbar>();
        ReadSelectable(*c, o, j, ctx);
        EnumField(j, "direction", c->direction, kDirections, ctx);
        Int(j, "numberOfSteps", c->numberOfSteps, ctx);
        // These defaults are applied even when the fields are absent, since the step below always
        // sets both.
        float value = 0, size = 0.2f;
        Float(j, "value", value, ctx);
        Float(j, "size", size, ctx);
        Reference<RectTransform>(o, j, "handleRect", {"SlidingArea/Handle", "Sliding Area/Handle"}, ctx,
                                 [c](RectTransform* r) { c->handleRect = r; });
        // Runs after the handle has been linked by the reference queued before it.
        ctx.Defer([c, value, size] {
            c->SetSize(size);
            c->SetValueWithoutNotify(value);
        });
    };
    m["ScrollRect"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<ScrollRect>();
        Bool(j, "horizontal", c->horizontal, ctx);
        Bool(j, "vertical", c->vertical, ctx);
        EnumField(j, "movementType", c->movementType, kMovement, ctx);
        Float(j, "elasticity", c->elasticity, ctx);
        Bool(j, "inertia", c->inertia, ctx);
        Float(j, "decelerationRate", c->decelerationRate, ctx);
        Float(j, "scrollSensitivity", c->scrollSensitivity, ctx);
        Reference<RectTransform>(o, j, "content", {"Viewport/Content", "Content"}, ctx,
                                 [c](RectTransform* r) { c->content = r; });
        Reference<RectTransform>(o, j, "viewport", {"Viewport"}, ctx, [c](RectTransform* r) { c->viewport = r; });
        // The scrollbars have no fallback paths, so they are linked only when the JSON names them.
        Reference<Scrollbar>(o, j, "verticalScrollbar", {}, ctx, [c](Scrollbar* s) { c->verticalScrollbar = s; });
        Reference<Scrollbar>(o, j, "horizontalScrollbar", {}, ctx, [c](Scrollbar* s) { c->horizontalScrollbar = s; });
    };
    m["RecycledList"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<RecycledList>();
        Int(j, "totalCount", c->totalCount, ctx);
        Float(j, "spacing", c->spacing, ctx);
        Float(j, "defaultRowHeight", c->defaultRowHeight, ctx);
    };
    m["EventSystem"] = [](SceneObject& o, const json& j, PrefabContext& ctx) {
        auto* c = o.AddComponent<EventSystem>();
        Int(j, "pixelDragThreshold", c->pixelDragThreshold, ctx);
    };
}

// The constructor registers the built-in parsers, so they are present before anyone can look one
// up. The transparent comparator std::less<> lets Has search by string_view without building a
// string.
struct Registry {
    std::mutex lock;
    std::map<std::string, ComponentFactory::Parser, std::less<>> parsers;
    Registry() { RegisterBuiltIns(parsers); }
};
// A function-local static is initialised once even when several threads arrive together; after
// that the mutex guards the map.
Registry& Parsers() {
    static Registry r;
    return r;
}

}  // namespace

// An existing entry of the same name is replaced, built-in ones included.
void ComponentFactory::Register(std::string type, Parser parser) {
    auto& r = Parsers();
    std::lock_guard<std::mutex> g(r.lock);
    r.parsers[std::move(type)] = std::move(parser);
}

bool ComponentFactory::Has(std::string_view type) {
    auto& r = Parsers();
    std::lock_guard<std::mutex> g(r.lock);
    return r.parsers.find(type) != r.parsers.end();
}

// Returns false after a warning when the type is missing or unknown. BuildInto ignores the result,
// so the element's other components and its children are still built.
bool ComponentFactory::Create(SceneObject& obj, const json& entry, PrefabContext& ctx) {
    std::string type;
    if (!entry.is_object() || !String(entry, "type", type, ctx) || type.empty()) {
        ctx.Warn("a component of \"" + obj.name + "\" has no type; skipped");
        return false;
    }
    // The parser is copied under the lock and called after it is released. A parser may therefore
    // use ComponentFactory itself; with the non-recursive mutex still held, that would deadlock.
    Parser parser;
    {
        auto& r = Parsers();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.parsers.find(type);
        if (it != r.parsers.end()) parser = it->second;
    }
    // Also true when an empty function was registered under this name.
    if (!parser) {
        ctx.Warn("unknown component type \"" + type + "\" on \"" + obj.name + "\"; skipped");
        return false;
    }
    parser(obj, entry, ctx);
    return true;
}

// ---- building ----
namespace {

// `rect` says whether `obj` was created with a RectTransform; it must match, because the pointer
// is used below without a check.
void BuildInto(SceneObject& obj, const json& j, PrefabContext& ctx, bool rect) {
    bool active = true;
    Bool(j, "active", active, ctx);
    Int(j, "layer", obj.layer, ctx);
    Transform* t = obj.transform();
    if (rect) {
        RectTransform* rt = obj.rectTransform();
        if (auto it = j.find("rect"); it != j.end()) {
            // Only warns: the Vec2 calls that follow find no fields in a value that is not an
            // object, so the rectangle keeps its defaults.
            if (!it->is_object()) ctx.Warn("\"rect\" of \"" + obj.name + "\" is not an object");
            Vec2(*it, "anchorMin", rt->anchorMin, ctx);
            Vec2(*it, "anchorMax", rt->anchorMax, ctx);
            Vec2(*it, "pivot", rt->pivot, ctx);
            Vec2(*it, "anchoredPosition", rt->anchoredPosition, ctx);
            Vec2(*it, "sizeDelta", rt->sizeDelta, ctx);
        }
    }
    Vec3(j, "position", t->localPosition, ctx);
    Vector3 euler;
    // The JSON holds Euler angles, converted here; without a valid field the rotation is left
    // alone.
    if (Vec3(j, "rotation", euler, ctx)) t->localRotation = Quaternion::Euler(euler);
    Vec3(j, "scale", t->localScale, ctx);

    // Components come before children, so a parser cannot see the element's children yet. This is
    // why paths such as "Viewport/Content" have to be deferred.
    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array()) ctx.Warn("\"components\" of \"" + obj.name + "\" is not a list");
        else
            for (const json& c : *it) ComponentFactory::Create(obj, c, ctx);
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) ctx.Warn("\"children\" of \"" + obj.name + "\" is not a list");
        else
            for (const json& c : *it) {
                if (!c.is_object()) {
                    ctx.Warn("a child of \"" + obj.name + "\" is not an object; skipped");
                    continue;
                }
                std::string name = "GameObject";
                String(c, "name", name, ctx);
                // Children of a rect element are rect elements; others become one by having "rect".
                const bool childRect = rect || c.contains("rect");
                SceneObject* child = Scene::Current().CreateObject(name, t, childRect);
                // The flag passes down: once an element is a rect, its whole subtree is, whether
                // or not the children have a "rect" field.
                BuildInto(*child, c, ctx, childRect);
            }
    }
    // Read at the top but applied last, when the components and children are in place. Deferred
    // links still run later than this.
    obj.SetActive(active);
}

}  // namespace

namespace Prefab {

// The caller owns the returned tree, which is not attached to a scene. Null is returned only when
// `element` is not an object; problems further down are warnings.
std::unique_ptr<SceneObject> Build(const json& element, PrefabContext& ctx, bool ui) {
    if (!element.is_object()) {
        ctx.Warn("the element is not a JSON object");
        return nullptr;
    }
    std::string name = "GameObject";
    String(element, "name", name, ctx);
    // `ui` forces a rect root; otherwise the root becomes one by having a "rect" field.
    const bool rect = ui || element.contains("rect");
    auto root = Scene::CreateDetached(name, rect);
    // Must be set before the deferred steps run, since paths starting with "/" resolve from this
    // object.
    ctx.SetRoot(root.get());
    BuildInto(*root, element, ctx, rect);
    // Has to happen here, while the context and all objects that the steps point to are still
    // alive.
    ctx.RunDeferred();
    return root;
}

// `error` may be null and is written only on failure, so it keeps its old content after a success.
std::unique_ptr<SceneObject> FromText(std::string_view text, std::string_view source, bool ui, std::string* error) {
    // The final false turns exceptions off: bad text gives a discarded value, which is tested
    // next.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "not valid JSON";
        Log::Warning(std::string(source) + ": not valid JSON");
        return nullptr;
    }
    PrefabContext ctx{std::string(source)};
    auto root = Build(doc, ctx, ui);
    if (!root && error) *error = "not an element";
    return root;
}

// Accepts a bare list or an object with a "roots" list, and returns one object with the listed
// elements as its children. Invalid JSON and valid JSON of another shape report the same error.
std::unique_ptr<SceneObject> SceneFromText(std::string_view text, std::string_view source, std::string* error) {
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    const json* list = nullptr;
    if (!doc.is_discarded()) {
        if (doc.is_array()) list = &doc;
        else if (doc.is_object() && doc.contains("roots") && doc["roots"].is_array()) list = &doc["roots"];
    }
    if (!list) {
        if (error) *error = "not a scene (a list of elements, or {\"roots\": [...]})";
        Log::Warning(std::string(source) + ": not a scene document");
        return nullptr;
    }
    // Wrapping the list in a made-up element lets Build handle a scene like any prefab. The holder
    // is named after the source and is the build's root, so "/Canvas/Panel" starts at the scene
    // element "Canvas".
    json holder = json::object();
    holder["name"] = std::string(source);
    holder["children"] = *list;
    PrefabContext ctx{std::string(source)};
    // With `ui` false and no "rect" on the holder, each scene element becomes a rect only by
    // having its own "rect" field.
    return Build(holder, ctx, false);
}

}  // namespace Prefab

}  // namespace skymap
