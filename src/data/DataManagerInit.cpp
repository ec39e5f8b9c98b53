// The start-up side of the loader: where the bundle lives and the frame-loop task that reads it.
// Kept apart from the decoder so the decoder builds alone (the fuzz target links only that).
#include "data/DataManager.h"
#include "data/DynamicPacket.h"
#include "platform/core/log.h"
#include "platform/services/settings.h"

namespace skymap::Game {

Task DataManager::Init(CompletionSource<void> sources) {
    const std::string path = CatalogPath();
    CustomDebug::Log("start read csv");
    co_await NextFrame();
    try {
        std::vector<std::uint8_t> bytes;
        std::string why;
        if (!ReadAllBytes(path, bytes, &why)) throw PacketError("cannot read the catalogue " + why);
        CustomDebug::Log("csv bytes length:" + std::to_string(bytes.size()));
        Instance().LoadCSV(bytes);
    } catch (const std::exception& e) {
        CustomDebug::LogError(e.what());
        co_return;
    }
    sources.TrySetResult();
}

std::string DataManager::DataFolder() {
    std::string folder = Settings::Get().AssetsDir();
    // The module sets the folder at start-up; "assets" under the working folder is the last resort.
    return folder.empty() ? "assets" : folder;
}

std::string DataManager::CatalogPath() {
    std::string path = Settings::Get().CatalogPath();
    return path.empty() ? DataFolder() + "/csv.byte" : path;
}

}  // namespace skymap::Game
