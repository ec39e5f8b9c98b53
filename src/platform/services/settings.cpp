#include "platform/services/settings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/log.h"

namespace skymap {

namespace {

struct Override {
    const char* env;
    const char* key;
};
constexpr Override kOverrides[] = {
    {"SKYMAP_SERVER_URL", "server_url"},     {"SKYMAP_TERRAIN_URL", "terrain_url"},
    {"SKYMAP_TERRAIN_TOKEN", "terrain_token"}, {"SKYMAP_GEOCODE_URL", "geocode_url"},
    {"SKYMAP_GEOCODE_KEY", "geocode_key"},   {"SKYMAP_DATA_DIR", "data_dir"},
    {"SKYMAP_CATALOG", "catalog"},           {"SKYMAP_ASSETS", "assets"},
    {"SKYMAP_MODEL", "model"},
};

std::string EnvOr(const Settings::EnvLookup& env, const char* name) {
    const char* v = env ? env(name) : nullptr;
    return v ? std::string(v) : std::string();
}

// $XDG_DATA_HOME/skymap, else ~/.local/share/skymap; empty when neither is known.
std::string DefaultDataDir(const Settings::EnvLookup& env) {
    std::string xdg = EnvOr(env, "XDG_DATA_HOME");
    if (!xdg.empty() && std::filesystem::path(xdg).is_absolute()) return (std::filesystem::path(xdg) / "skymap").string();
    std::string home = EnvOr(env, "HOME");
    if (!home.empty()) return (std::filesystem::path(home) / ".local" / "share" / "skymap").string();
    return {};
}

std::string DataDirBeforeFile(const Settings::EnvLookup& env) {
    std::string dir = EnvOr(env, "SKYMAP_DATA_DIR");
    return dir.empty() ? DefaultDataDir(env) : dir;
}

std::mutex g_mutex;
std::unique_ptr<Settings> g_current;

}  // namespace

struct Settings::Data {
    nlohmann::json values = nlohmann::json::object();
};

Settings::Settings() : d_(std::make_unique<Data>()) {}
Settings::~Settings() = default;
Settings::Settings(const Settings& o) : d_(std::make_unique<Data>(*o.d_)), dataDirReady_(o.dataDirReady_) {}
Settings& Settings::operator=(const Settings& o) {
    if (this != &o) {
        d_ = std::make_unique<Data>(*o.d_);
        dataDirReady_ = o.dataDirReady_;
    }
    return *this;
}
Settings::Settings(Settings&&) noexcept = default;
Settings& Settings::operator=(Settings&&) noexcept = default;

const Settings& Settings::Get() {
    std::lock_guard lock(g_mutex);
    if (!g_current) g_current = std::make_unique<Settings>(Load([](const char* n) { return std::getenv(n); }));
    return *g_current;
}

void Settings::SetCurrent(Settings settings) {
    std::lock_guard lock(g_mutex);
    g_current = std::make_unique<Settings>(std::move(settings));
}

Settings Settings::Load(const EnvLookup& env) {
    std::string path = EnvOr(env, "SKYMAP_SETTINGS");
    if (path.empty()) {
        std::string dir = DataDirBeforeFile(env);
        if (!dir.empty()) path = (std::filesystem::path(dir) / "settings.json").string();
    }
    std::string text;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream buf;
            buf << in.rdbuf();
            text = buf.str();
        } else if (std::filesystem::exists(path)) {
            Log::Warning("settings: cannot read " + path);
        }
    }
    return FromJson(text, env, path.empty() ? std::string_view("settings") : std::string_view(path));
}

Settings Settings::FromJson(std::string_view json, const EnvLookup& env, std::string_view sourceName) {
    Settings s;
    auto& v = s.d_->values;
    v["server_url"] = "";
    v["terrain_url"] = "https://api.mapbox.com";
    v["terrain_token"] = "";
    v["geocode_url"] = "https://api.map.baidu.com";
    v["geocode_key"] = "";
    v["data_dir"] = DefaultDataDir(env);
    v["assets"] = "";  // empty: whoever starts the module decides (its options, the installed data)

    bool blank = json.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!blank) {
        try {
            auto file = nlohmann::json::parse(json.begin(), json.end());
            if (!file.is_object())
                Log::Warning("settings: " + std::string(sourceName) + " is not a JSON object; ignored");
            else
                for (auto it = file.begin(); it != file.end(); ++it) v[it.key()] = it.value();
        } catch (const nlohmann::json::parse_error& e) {
            // The parser's own message quotes the text it read, which may be a secret.
            Log::Warning("settings: " + std::string(sourceName) + " is not valid JSON (at byte " +
                         std::to_string(e.byte) + "); ignored");
        }
    }
    for (const auto& o : kOverrides) {
        if (const char* value = env ? env(o.env) : nullptr) v[o.key] = value;
    }
    return s;
}

std::string Settings::CatalogPath() const {
    std::string catalog = GetString("catalog");
    if (!catalog.empty()) return catalog;
    const std::string assets = AssetsDir();
    return assets.empty() ? std::string() : (std::filesystem::path(assets) / "csv.byte").string();
}

std::string Settings::DataDir() const {
    std::string dir = GetString("data_dir");
    if (dir.empty() || dataDirReady_) return dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        Log::Error("settings: cannot create the data folder " + dir);
        return {};
    }
    dataDirReady_ = true;
    return dir;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = d_->values.find(key);
    if (it == d_->values.end() || !it->is_string()) return std::string(defaultValue);
    return it->get<std::string>();
}

double Settings::GetDouble(std::string_view key, double defaultValue) const {
    auto it = d_->values.find(key);
    return it != d_->values.end() && it->is_number() ? it->get<double>() : defaultValue;
}

int Settings::GetInt(std::string_view key, int defaultValue) const {
    auto it = d_->values.find(key);
    return it != d_->values.end() && it->is_number_integer() ? it->get<int>() : defaultValue;
}

bool Settings::GetBool(std::string_view key, bool defaultValue) const {
    auto it = d_->values.find(key);
    return it != d_->values.end() && it->is_boolean() ? it->get<bool>() : defaultValue;
}

bool Settings::Has(std::string_view key) const { return d_->values.find(key) != d_->values.end(); }

void Settings::SetString(std::string_view key, std::string_view value) {
    d_->values[std::string(key)] = std::string(value);
    if (key == "data_dir") dataDirReady_ = false;
}

bool Settings::IsSecretKey(std::string_view key) {
    std::string k(key);
    for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"token", "key", "secret", "password"})
        if (k.find(word) != std::string::npos) return true;
    return false;
}

std::string Settings::ToString() const {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = d_->values.begin(); it != d_->values.end(); ++it) {
        const auto& value = it.value();
        if (IsSecretKey(it.key())) {
            bool set = !(value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()));
            out[it.key()] = set ? "<hidden>" : "";
        } else if (value.is_string() && value.get_ref<const std::string&>().find("://") != std::string::npos) {
            out[it.key()] = RedactUrl(value.get_ref<const std::string&>());
        } else if (value.is_structured()) {
            out[it.key()] = "<" + std::string(value.type_name()) + ">";  // may nest secrets
        } else {
            out[it.key()] = value;
        }
    }
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string RedactUrl(std::string_view url) {
    std::string_view::size_type cut = url.find_first_of("?#");
    std::string_view base = url.substr(0, cut);
    auto scheme = base.find("://");
    if (scheme == std::string_view::npos) return std::string(base);
    auto authorityStart = scheme + 3;
    auto authorityEnd = base.find('/', authorityStart);
    std::string_view authority = base.substr(authorityStart, authorityEnd == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : authorityEnd - authorityStart);
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(base);
    std::string out(base.substr(0, authorityStart));
    out += base.substr(authorityStart + at + 1);
    return out;
}

}  // namespace skymap
