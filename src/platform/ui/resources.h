// Resources by path. A path names one file, looked up first in the generated-assets folder, then
// in the assets folder: "UI/X/X" → UI/X/X.json (an interface layout), "Models/…",
// "NewStarPrefab/…", "NewPlanet/Prefab/…" → <path>.json (a prefab), textures → <path>.png through
// the loader the render area registers. Templates are cached per path and live until UnloadAll;
// they are detached (no lifecycle calls): callers Instantiate them. A missing or unreadable file
// gives null and one warning per path, never a crash.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/scene.h"

namespace skymap {

class Texture2D;

class Resources {
public:
    // Either may be empty (not searched). The `skymap` command sets them from SKYMAP_ASSETS or its defaults.
    static void SetRoots(std::string generated, std::string assets);
    static const std::string& generatedRoot();
    static const std::string& assetsRoot();

    // The first existing file for `relativeFile` (with its extension): generated folder, then assets.
    // Empty when neither has it, or when the path tries to leave the folders ("..", absolute).
    static std::string FindFile(std::string_view relativeFile);
    // The whole file; false when it is missing or unreadable.
    static bool ReadText(std::string_view relativeFile, std::string& out);

    // The template object of a layout or prefab JSON at `path` + ".json"; null when there is none.
    // Paths under "UI/" are interface layouts (the root is a rect element). The template is shared:
    // Instantiate it, do not change it.
    static SceneObject* Load(std::string_view path);
    // The same for an interface layout whatever its folder (the root is a rect element).
    static SceneObject* LoadUI(std::string_view path);
    // The scene document at `path` + ".json" as a template holder whose children are the scene's
    // roots, in order; null when missing. Cached like the others.
    static SceneObject* LoadScene(std::string_view path);

    // The picture at `path` + ".png", cached; null when missing or when no loader is registered.
    static std::shared_ptr<Texture2D> LoadTexture(std::string_view path);
    using TextureLoader = std::function<std::shared_ptr<Texture2D>(const std::string& file)>;
    static void SetTextureLoader(TextureLoader loader);

    // Drops every cached template and texture (tests; templates must no longer be in use).
    static void UnloadAll();
};

}  // namespace skymap
