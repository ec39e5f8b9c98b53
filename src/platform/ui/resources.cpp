/*
 * Finds resource files below two root folders and keeps what is built from them, object templates
 * and textures, in one shared Store. Each lookup goes through FindFile, which checks the relative
 * path and tries the generated root before the assets root. LoadCached then reads the JSON and
 * hands it to Prefab, while LoadTexture hands the file name to the registered loader. Misses are
 * remembered as well, so roots have to be set before the first load: changing them later does not
 * clear the cache, only UnloadAll does.
 */
#include "platform/ui/resources.h"

#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "platform/core/log.h"
#include "platform/ui/prefab.h"

namespace skymap {

namespace {

struct Store {
    std::string generated, assets;
    std::map<std::string, std::unique_ptr<SceneObject>, std::less<>> templates;  // null: known missing
    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures;
    Resources::TextureLoader textureLoader;
};
// Never destroyed: its templates hold components that unregister from other registries, and the
// process may exit with a module the app never destroyed; the order of static teardown is not ours.
Store& S() {
    static Store* s = new Store;
    return *s;
}

// Follows symbolic links, as stat does, and refuses directories and other non-regular files.
bool IsFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only plain relative paths: no absolute path, no "..", no empty segment tricks.
bool SafeRelative(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos || p.find('\0') != std::string_view::npos)
        return false;
    // Compares whole segments, so "a/../b" is refused while "a/b..c" passes. After the last
    // segment start becomes size() + 1, which ends the loop.
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = std::min(p.find('/', start), p.size());
        const std::string_view seg = p.substr(start, end - start);
        if (seg == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string Join(const std::string& root, std::string_view rel) {
    std::string r = root;
    if (!r.empty() && r.back() != '/') r += '/';
    r += rel;
    return r;
}

}  // namespace

void Resources::SetRoots(std::string generated, std::string assets) {
    S().generated = std::move(generated);
    S().assets = std::move(assets);
}
const std::string& Resources::generatedRoot() { return S().generated; }
const std::string& Resources::assetsRoot() { return S().assets; }

std::string Resources::FindFile(std::string_view rel) {
    if (!SafeRelative(rel)) return {};
    for (const std::string* root : {&S().generated, &S().assets}) {
        // Joining with an empty root would leave the bare relative path, which would be looked up
        // in the working directory.
        if (root->empty()) continue;
        std::string p = Join(*root, rel);
        if (IsFile(p)) return p;
    }
    return {};
}

// `out` is written only on success. An empty file counts as success and gives an empty string.
bool Resources::ReadText(std::string_view rel, std::string& out) {
    const std::string file = FindFile(rel);
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

namespace {
enum class Kind { Auto, UI, Scene };

SceneObject* LoadCached(std::string_view path, Kind kind) {
    Store& s = S();
    // The prefix keeps a scene and a prefab with the same path in separate entries, since they are
    // built differently.
    std::string key(kind == Kind::Scene ? "scene:" : "");
    key += path;
    if (auto it = s.templates.find(key); it != s.templates.end()) return it->second.get();
    std::unique_ptr<SceneObject> tmpl;
    std::string text;
    const std::string file = std::string(path) + ".json";
    if (!Resources::ReadText(file, text)) {
        Log::Warning("Resources: no resource \"" + std::string(path) + "\"");
    } else if (kind == Kind::Scene) {
        tmpl = Prefab::SceneFromText(text, file);
    } else {
        const bool ui = kind == Kind::UI || path.substr(0, 3) == "UI/";
        tmpl = Prefab::FromText(text, file, ui);
    }
    // Taken before the move below; the object stays at the same address once the map owns it. A
    // null is stored too, so a failed path is not read again.
    SceneObject* result = tmpl.get();
    s.templates.emplace(std::move(key), std::move(tmpl));
    return result;
}
}  // namespace

SceneObject* Resources::Load(std::string_view path) { return LoadCached(path, Kind::Auto); }
SceneObject* Resources::LoadUI(std::string_view path) { return LoadCached(path, Kind::UI); }
SceneObject* Resources::LoadScene(std::string_view path) { return LoadCached(path, Kind::Scene); }

std::shared_ptr<Texture2D> Resources::LoadTexture(std::string_view path) {
    Store& s = S();
    if (auto it = s.textures.find(path); it != s.textures.end()) return it->second;
    // Returns before anything is cached, so the same path can still load once a loader is
    // registered.
    if (!s.textureLoader) return nullptr;  // headless runs without a renderer keep names only
    std::shared_ptr<Texture2D> tex;
    const std::string file = FindFile(std::string(path) + ".png");
    if (file.empty()) Log::Warning("Resources: no texture \"" + std::string(path) + "\"");
    else tex = s.textureLoader(file);
    // A missing file or a null from the loader is stored too and is not retried until UnloadAll.
    s.textures.emplace(std::string(path), tex);
    return tex;
}

void Resources::SetTextureLoader(TextureLoader loader) { S().textureLoader = std::move(loader); }

// Pointers returned by the Load functions dangle after this, while textures survive as long as a
// caller holds its shared_ptr.
void Resources::UnloadAll() {
    S().templates.clear();
    S().textures.clear();
}

}  // namespace skymap
