// The persistent store in a browser: the page's localStorage, which survives a reload and a
// closed tab. Each value is one item under "<path>|<key>", its text tagged with its type
// ("i:", "f:", "s:"), so values of different types under one key never mix. localStorage writes
// are synchronous, so a set is kept when it returns, as the native store's are.
#include "platform/services/kvstore.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/log.h"

namespace skymap {

namespace {

EM_JS(int, skymap_web_store_usable, (), {
    try {
        const k = "__skymap_probe__";
        localStorage.setItem(k, "1");
        localStorage.removeItem(k);
        return 1;
    } catch (e) {
        return 0;
    }
});

// The item's text as a malloc'd C string (the caller frees it); null when there is none.
EM_JS(char*, skymap_web_store_get, (const char* key), {
    let v = null;
    try { v = localStorage.getItem(UTF8ToString(key)); } catch (e) {}
    if (v === null) return 0;
    const n = lengthBytesUTF8(v) + 1;
    const p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});

EM_JS(int, skymap_web_store_set, (const char* key, const char* value), {
    try {
        localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        return 0;  // over the quota, or storage switched off
    }
});

EM_JS(void, skymap_web_store_delete, (const char* key), {
    try { localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
});

EM_JS(void, skymap_web_store_delete_prefix, (const char* prefix), {
    try {
        const p = UTF8ToString(prefix);
        const doomed = [];
        for (let i = 0; i < localStorage.length; ++i) {
            const k = localStorage.key(i);
            if (k !== null && k.startsWith(p)) doomed.push(k);
        }
        for (const k of doomed) localStorage.removeItem(k);
    } catch (e) {}
});

class BrowserKeyValueStore final : public IKeyValueStore {
public:
    explicit BrowserKeyValueStore(std::string prefix) : prefix_(std::move(prefix)) {}

    int GetInt(std::string_view key, int defaultValue) override {
        std::string v;
        if (!Read(key, 'i', v)) return defaultValue;
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        return end && *end == 0 ? int(n) : defaultValue;
    }
    void SetInt(std::string_view key, int value) override { Write(key, "i:" + std::to_string(value)); }
    float GetFloat(std::string_view key, float defaultValue) override {
        std::string v;
        if (!Read(key, 'f', v)) return defaultValue;
        char* end = nullptr;
        const float f = std::strtof(v.c_str(), &end);
        return end && *end == 0 ? f : defaultValue;
    }
    void SetFloat(std::string_view key, float value) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "f:%.9g", double(value));  // round-trips a float
        Write(key, buf);
    }
    std::string GetString(std::string_view key, std::string_view defaultValue) override {
        std::string v;
        return Read(key, 's', v) ? v : std::string(defaultValue);
    }
    void SetString(std::string_view key, std::string_view value) override {
        Write(key, "s:" + std::string(value));
    }
    bool HasKey(std::string_view key) override {
        char* v = skymap_web_store_get(Item(key).c_str());
        const bool has = v != nullptr;
        std::free(v);
        return has;
    }
    void DeleteKey(std::string_view key) override { skymap_web_store_delete(Item(key).c_str()); }
    void DeleteAll() override { skymap_web_store_delete_prefix(prefix_.c_str()); }

private:
    std::string Item(std::string_view key) const { return prefix_ + std::string(key); }

    // The value's text when the item exists and holds the asked type.
    bool Read(std::string_view key, char type, std::string& out) const {
        char* v = skymap_web_store_get(Item(key).c_str());
        if (!v) return false;
        const bool typed = v[0] == type && v[1] == ':';
        if (typed) out.assign(v + 2);
        std::free(v);
        return typed;
    }
    void Write(std::string_view key, const std::string& tagged) {
        if (!skymap_web_store_set(Item(key).c_str(), tagged.c_str()))
            Log::Error("key-value store: the browser refused to keep \"" + std::string(key) + "\" (storage full or off)");
    }

    std::string prefix_;
};

}  // namespace

std::unique_ptr<IKeyValueStore> OpenKeyValueStoreFile(const std::string& path) {
    if (!skymap_web_store_usable()) {
        Log::Warning("key-value store: the browser's localStorage is not available");
        return nullptr;
    }
    return std::make_unique<BrowserKeyValueStore>(path + "|");
}

}  // namespace skymap
