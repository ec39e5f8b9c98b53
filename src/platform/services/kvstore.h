// The persistent key-value store (int, float, string) and the PlayerPrefs facade over it.
// A key holds one value of one type; reading it as another type gives the caller's default.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace skymap {

class IKeyValueStore {
public:
    virtual ~IKeyValueStore() = default;

    virtual int GetInt(std::string_view key, int defaultValue = 0) = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual float GetFloat(std::string_view key, float defaultValue = 0.0f) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual std::string GetString(std::string_view key, std::string_view defaultValue = {}) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual bool HasKey(std::string_view key) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
};

// Keeps everything in memory; for tests and as the fallback when no file can be opened.
class MemoryKeyValueStore final : public IKeyValueStore {
public:
    int GetInt(std::string_view key, int defaultValue = 0) override;
    void SetInt(std::string_view key, int value) override;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) override;
    void SetFloat(std::string_view key, float value) override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;

private:
    std::map<std::string, std::variant<int, float, std::string>, std::less<>> values_;
};

// One SQLite file. Every Set and Delete is its own committed, synced transaction, so a value is
// on disk when the call returns and a crash can lose only the write in progress.
// When the file cannot be opened the store logs it and behaves as an empty store that keeps
// nothing (isOpen() is false); callers that need a working store use OpenDefaultKeyValueStore.
class SqliteKeyValueStore final : public IKeyValueStore {
public:
    explicit SqliteKeyValueStore(const std::string& path);
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    bool isOpen() const { return db_ != nullptr; }

    int GetInt(std::string_view key, int defaultValue = 0) override;
    void SetInt(std::string_view key, int value) override;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) override;
    void SetFloat(std::string_view key, float value) override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;

private:
    struct Statements;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> st_;
};

// The store in the data folder ("prefs.db" under Settings' data folder); a memory store, with a
// log line, when that file cannot be opened.
std::unique_ptr<IKeyValueStore> OpenDefaultKeyValueStore();
// The platform's persistent store kept at `path` (SQLite natively; the browser's localStorage in a
// web build, under a key prefix made from the path). Null when it cannot be opened.
std::unique_ptr<IKeyValueStore> OpenKeyValueStoreFile(const std::string& path);

// Static access to the current store. Until SetStore is called (or after SetStore(nullptr)) an
// in-memory store is used, so the module never writes through a null store.
class PlayerPrefs {
public:
    static void SetStore(IKeyValueStore* store);  // not owned
    static IKeyValueStore& Store();

    static int GetInt(std::string_view key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
    static void SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) { return Store().GetFloat(key, defaultValue); }
    static void SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
    static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
        return Store().GetString(key, defaultValue);
    }
    static void SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
    static bool HasKey(std::string_view key) { return Store().HasKey(key); }
    static void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
    static void DeleteAll() { Store().DeleteAll(); }
    static void Save() {}  // every set is already durable
};

}  // namespace skymap
