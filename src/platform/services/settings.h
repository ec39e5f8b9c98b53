// The module's settings: one JSON file plus SKYMAP_* environment overrides.
// The settings file is SKYMAP_SETTINGS, else settings.json in the data folder. Its top-level
// object holds the keys below (and any others, read with the typed getters); an environment
// variable wins over the file.
//   key            environment            meaning
//   server_url     SKYMAP_SERVER_URL      the module's own server (base address)
//   terrain_url    SKYMAP_TERRAIN_URL     terrain elevation service (base address)
//   terrain_token  SKYMAP_TERRAIN_TOKEN   its access token (secret)
//   geocode_url    SKYMAP_GEOCODE_URL     reverse geocoding service (base address)
//   geocode_key    SKYMAP_GEOCODE_KEY     its application key (secret)
//   data_dir       SKYMAP_DATA_DIR        key-value store and caches ($XDG_DATA_HOME/skymap or ~/.local/share/skymap)
//   catalog        SKYMAP_CATALOG         catalogue bundle (default: csv.byte in the assets folder)
//   assets         SKYMAP_ASSETS          assets folder (default: empty; the module then takes its
//                                         options' folder or the data installed beside the library)
//   model          SKYMAP_MODEL           "precise" (default) or "classic" astronomy
//   refraction     —                      true (default): the drawn sky is refracted
// Secret values never leave through ToString, logs or error texts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skymap {

class Settings {
public:
    // Reads an environment variable; null when unset.
    using EnvLookup = std::function<const char*(const char*)>;

    Settings();
    ~Settings();
    Settings(const Settings&);
    Settings& operator=(const Settings&);
    Settings(Settings&&) noexcept;
    Settings& operator=(Settings&&) noexcept;

    // The current settings; loaded from the process environment on first use. Read it where
    // needed rather than keeping the reference: SetCurrent replaces the object.
    static const Settings& Get();
    // Replaces the current settings (start-up of an app, tests).
    static void SetCurrent(Settings settings);

    // Loads the file and the overrides. A missing file is no error; an unreadable or malformed
    // one is logged (its path and the position of the error, never its content) and ignored.
    static Settings Load(const EnvLookup& env);
    // From a JSON text (the settings file's content) and overrides; used by Load and tests.
    static Settings FromJson(std::string_view json, const EnvLookup& env, std::string_view sourceName = "settings");

    std::string ServerUrl() const { return GetString("server_url"); }
    std::string TerrainUrl() const { return GetString("terrain_url"); }
    std::string TerrainToken() const { return GetString("terrain_token"); }
    std::string GeocodeUrl() const { return GetString("geocode_url"); }
    std::string GeocodeKey() const { return GetString("geocode_key"); }
    // The data folder, created on first use; empty when it cannot be created (logged).
    std::string DataDir() const;
    // The catalogue named by the settings, else csv.byte in the assets folder (empty when neither is set).
    std::string CatalogPath() const;
    std::string AssetsDir() const { return GetString("assets"); }

    // Typed access to any key; a missing key or a value of another type gives the default.
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    double GetDouble(std::string_view key, double defaultValue = 0.0) const;
    int GetInt(std::string_view key, int defaultValue = 0) const;
    bool GetBool(std::string_view key, bool defaultValue = false) const;
    bool Has(std::string_view key) const;
    void SetString(std::string_view key, std::string_view value);

    // A JSON text of every setting for diagnostics, secrets replaced by "<hidden>" and the
    // query part of addresses removed.
    std::string ToString() const;
    // A key is secret when its name contains "token", "key", "secret" or "password".
    static bool IsSecretKey(std::string_view key);

private:
    struct Data;
    std::unique_ptr<Data> d_;
    mutable bool dataDirReady_ = false;
};

// The form of an address that may be logged: no user information, no query, no fragment
// ("https://u:p@host/a?access_token=x" gives "https://host/a").
std::string RedactUrl(std::string_view url);

}  // namespace skymap
