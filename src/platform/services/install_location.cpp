#include "platform/services/install_location.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#ifndef SKYMAP_INSTALLED_DATA_RELATIVE
#define SKYMAP_INSTALLED_DATA_RELATIVE "../share/skymap"
#endif
#ifndef SKYMAP_INSTALL_DATADIR
#define SKYMAP_INSTALL_DATADIR ""
#endif

namespace skymap {

namespace fs = std::filesystem;

namespace {

bool HoldsAssets(const fs::path& data) {
    std::error_code ec;
    return fs::exists(data / "assets" / "scene.json", ec);
}

}  // namespace

std::string InstalledDataDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&InstalledDataDir), &info) && info.dli_fname) {
        std::error_code ec;
        const fs::path binary = fs::canonical(info.dli_fname, ec);
        if (!ec) {
            // lib/ → share/skymap for the library; an app's bin/ sits at the same depth.
            const fs::path data = (binary.parent_path() / SKYMAP_INSTALLED_DATA_RELATIVE).lexically_normal();
            if (HoldsAssets(data)) return data.string();
        }
    }
    const fs::path configured = SKYMAP_INSTALL_DATADIR;
    if (!configured.empty() && HoldsAssets(configured)) return configured.string();
    return {};
}

std::string GeneratedBesideAssets(const std::string& assetsDir) {
    if (assetsDir.empty()) return {};
    const fs::path assets = fs::path(assetsDir).lexically_normal();
    std::error_code ec;
    for (const fs::path& candidate : {assets.parent_path() / "generated", assets / "generated"}) {
        if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    return {};
}

}  // namespace skymap
