// Object trees from JSON: interface layouts ("UI/…"), prefabs ("Models/…", "NewStarPrefab/…",
// "NewPlanet/Prefab/…") and scenes. Components are made by the ComponentFactory from their "type";
// each area registers the parsers of its own components (the interface widgets are built in).
// The format is described in README.md (ui area).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/scene.h"

namespace skymap {

// What a component parser sees while a tree is being built.
class PrefabContext {
public:
    explicit PrefabContext(std::string source) : source_(std::move(source)) {}
    const std::string& source() const { return source_; }  // resource path or file, for log lines

    // Runs once the whole tree exists (references to other objects by path go here).
    void Defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
    // `path` relative to `from` ("Text", "SlidingArea/Handle"); "" or "." is `from` itself; a path
    // starting with "/" is taken from the tree's root. Null, with a warning, when absent.
    SceneObject* Find(SceneObject& from, std::string_view path) const;
    void Warn(std::string_view message) const;

    // Internal: the builder sets the root and runs the deferred steps.
    void SetRoot(SceneObject* root) { root_ = root; }
    void RunDeferred();

private:
    std::string source_;
    SceneObject* root_ = nullptr;
    std::vector<std::function<void()>> deferred_;
};

// Parsers by component "type". Reading a field that is absent leaves the component's default.
class ComponentFactory {
public:
    using Parser = std::function<void(SceneObject& object, const nlohmann::json& entry, PrefabContext& ctx)>;
    // Adds or replaces the parser of `type`.
    static void Register(std::string type, Parser parser);
    static bool Has(std::string_view type);
    // Makes the component an entry names; an unknown or missing "type" is logged and skipped (false).
    static bool Create(SceneObject& object, const nlohmann::json& entry, PrefabContext& ctx);
};

// Small readers for parsers: each leaves `out` alone when the field is absent or malformed
// (malformed is logged through ctx).
namespace json_read {
bool Float(const nlohmann::json& j, const char* key, float& out, const PrefabContext& ctx);
bool Int(const nlohmann::json& j, const char* key, int& out, const PrefabContext& ctx);
bool Bool(const nlohmann::json& j, const char* key, bool& out, const PrefabContext& ctx);
bool String(const nlohmann::json& j, const char* key, std::string& out, const PrefabContext& ctx);
bool Vec2(const nlohmann::json& j, const char* key, Vector2& out, const PrefabContext& ctx);
bool Vec3(const nlohmann::json& j, const char* key, Vector3& out, const PrefabContext& ctx);
// [r,g,b] or [r,g,b,a] in 0..1, or "#rrggbb" / "#rrggbbaa".
bool ColorValue(const nlohmann::json& j, const char* key, Color& out, const PrefabContext& ctx);
}  // namespace json_read

namespace Prefab {
// Builds a detached tree from one element. `ui` makes the root a rect element even without "rect".
// Null (logged) when the element is not an object.
std::unique_ptr<SceneObject> Build(const nlohmann::json& element, PrefabContext& ctx, bool ui);
// Parses JSON text first; null with `error` set when it is not valid JSON.
std::unique_ptr<SceneObject> FromText(std::string_view text, std::string_view source, bool ui,
                                      std::string* error = nullptr);
// A scene document (an array of root elements, or {"roots": [...]}) as a detached holder whose
// children are the roots; null (logged) when invalid.
std::unique_ptr<SceneObject> SceneFromText(std::string_view text, std::string_view source,
                                           std::string* error = nullptr);
}  // namespace Prefab

}  // namespace skymap
