#include "platform/services/kvstore.h"

#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/services/settings.h"

namespace skymap {

// ---- memory store ---------------------------------------------------------------------------

namespace {
template <class T, class Map>
const T* Find(const Map& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : std::get_if<T>(&it->second);
}
}  // namespace

int MemoryKeyValueStore::GetInt(std::string_view key, int defaultValue) {
    const int* v = Find<int>(values_, key);
    return v ? *v : defaultValue;
}
void MemoryKeyValueStore::SetInt(std::string_view key, int value) { values_.insert_or_assign(std::string(key), value); }
float MemoryKeyValueStore::GetFloat(std::string_view key, float defaultValue) {
    const float* v = Find<float>(values_, key);
    return v ? *v : defaultValue;
}
void MemoryKeyValueStore::SetFloat(std::string_view key, float value) { values_.insert_or_assign(std::string(key), value); }
std::string MemoryKeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* v = Find<std::string>(values_, key);
    return v ? *v : std::string(defaultValue);
}
void MemoryKeyValueStore::SetString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}
bool MemoryKeyValueStore::HasKey(std::string_view key) { return values_.find(key) != values_.end(); }
void MemoryKeyValueStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}
void MemoryKeyValueStore::DeleteAll() { values_.clear(); }

// ---- default store and facade -----------------------------------------------------------------

std::unique_ptr<IKeyValueStore> OpenDefaultKeyValueStore() {
    std::string dir = Settings::Get().DataDir();
    if (!dir.empty()) {
        if (auto store = OpenKeyValueStoreFile((std::filesystem::path(dir) / "prefs.db").string())) return store;
    }
    Log::Warning("key-value store: using memory only; settings will not survive a restart");
    return std::make_unique<MemoryKeyValueStore>();
}

namespace {
IKeyValueStore* g_store = nullptr;
}

void PlayerPrefs::SetStore(IKeyValueStore* store) { g_store = store; }

IKeyValueStore& PlayerPrefs::Store() {
    static MemoryKeyValueStore fallback;
    return g_store ? *g_store : fallback;
}

}  // namespace skymap
