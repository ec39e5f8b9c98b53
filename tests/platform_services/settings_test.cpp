/*
 * Checks how settings are assembled from JSON text, environment variables and built-in defaults,
 * and that tokens and keys stay out of logs and diagnostic text. Most tests pass a JSON string and
 * a map-backed lookup to Settings::FromJson and compare the getters with literal values. One test
 * goes through Settings::Load instead, because finding the file and creating the data folder need
 * a real scratch directory. RedactUrl is tested apart, on a table of URLs.
 */
#include "platform/services/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/core/log.h"
#include "scratch_dir.h"

namespace skymap {
namespace {

namespace fs = std::filesystem;

// An environment made of a map, so tests never depend on the process environment.
struct FakeEnv {
    std::map<std::string, std::string> vars;
    // The returned function captures this and hands out pointers into vars, so the FakeEnv must
    // outlive the lookup and vars must not change while such a pointer is in use. A name not in
    // the map gives nullptr, as getenv does for an unset variable.
    Settings::EnvLookup Lookup() const {
        return [this](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

// Distinctive texts that tests search for in logs and in ToString; finding one there means a
// secret got out.
constexpr const char* kToken = "pk.SECRET-TERRAIN-TOKEN-0123456789";
constexpr const char* kKey = "SECRETGEOCODEKEY0123456789abcdef";

TEST(Settings, FileValuesEnvironmentOverridesAndDefaults) {
    // The server address is set in both places to show which one wins; the token comes only from
    // the environment and the geocode key only from the file.
    FakeEnv env{{{"HOME", "/home/u"}, {"SKYMAP_TERRAIN_TOKEN", kToken}, {"SKYMAP_SERVER_URL", "http://env.example"}}};
    const char* file = R"({"server_url":"http://file.example","geocode_key":"from-file","assets":"/opt/skymap/assets",
                          "frame_rate":30,"ratio":0.5,"debug":true})";
    Settings s = Settings::FromJson(file, env.Lookup());

    EXPECT_EQ(s.ServerUrl(), "http://env.example");   // environment wins
    EXPECT_EQ(s.TerrainToken(), kToken);
    EXPECT_EQ(s.GeocodeKey(), "from-file");           // file, no override
    EXPECT_EQ(s.AssetsDir(), "/opt/skymap/assets");
    // Derived from the assets folder: "/opt/skymap/assets" plus "/csv.byte".
    EXPECT_EQ(s.CatalogPath(), "/opt/skymap/assets/csv.byte");
    EXPECT_EQ(s.TerrainUrl(), "https://api.mapbox.com");
    EXPECT_EQ(s.GeocodeUrl(), "https://api.map.baidu.com");
    // Neither the file nor SKYMAP_DATA_DIR names a data folder, so it is built from HOME.
    EXPECT_EQ(s.GetString("data_dir"), "/home/u/.local/share/skymap");
    EXPECT_EQ(s.GetInt("frame_rate"), 30);
    EXPECT_EQ(s.GetDouble("ratio"), 0.5);
    EXPECT_TRUE(s.GetBool("debug"));
    // Wrong types and missing keys give the default.
    EXPECT_EQ(s.GetInt("ratio", -1), -1);
    // Numbers are not converted to text: 30 gives "d", not "30".
    EXPECT_EQ(s.GetString("frame_rate", "d"), "d");
    EXPECT_FALSE(s.Has("missing"));

    struct DataDirCase {
        const char* name;
        std::map<std::string, std::string> vars;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME replaces the HOME-based folder and gets "/skymap" appended, while
    // SKYMAP_DATA_DIR is taken as it stands. With no variables the result is empty rather than a
    // relative path.
    const DataDirCase cases[] = {
        {"xdg", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg"}}, "/xdg/skymap"},
        {"relative xdg is ignored", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}}, "/home/u/.local/share/skymap"},
        {"override", {{"HOME", "/home/u"}, {"SKYMAP_DATA_DIR", "/data"}}, "/data"},
        {"nothing known", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnv e{c.vars};
        EXPECT_EQ(Settings::FromJson("", e.Lookup()).GetString("data_dir"), c.expected);
    }
}

TEST(Settings, MalformedFileIsLoggedWithoutItsContent) {
    FakeEnv env;
    struct Case {
        const char* name;
        std::string text;
    };
    // The first text breaks only after the token, so a parser message quoting its input would
    // expose it. The second is valid JSON of the wrong shape.
    const Case cases[] = {
        {"broken JSON", std::string("{\"terrain_token\":\"") + kToken + "\" oops"},
        {"not an object", std::string("[\"") + kToken + "\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Settings s = Settings::FromJson(c.text, env.Lookup(), "settings.json");
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "settings.json"));
        EXPECT_FALSE(log.Contains(kToken));
        // Nothing is salvaged from a rejected file, even though the token stood before the syntax
        // error.
        EXPECT_EQ(s.TerrainToken(), "");
    }
}

TEST(Settings, DiagnosticsHideSecretsAndAddressQueries) {
    FakeEnv env{{{"SKYMAP_TERRAIN_TOKEN", kToken},
                 {"SKYMAP_GEOCODE_KEY", kKey},
                 {"SKYMAP_SERVER_URL", "https://user:pw@srv.example/api?ak=QUERYSECRET"}}};
    // The password sits one level down, so hiding has to reach into nested objects too.
    Settings s = Settings::FromJson(R"({"nested":{"password":"NESTEDSECRET"}})", env.Lookup());
    std::string text = s.ToString();
    for (const char* secret : {kToken, kKey, "QUERYSECRET", "pw@", "NESTEDSECRET"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    // The key stays visible with a placeholder, which still shows that a token is set.
    EXPECT_NE(text.find("\"terrain_token\":\"<hidden>\""), std::string::npos) << text;
    EXPECT_NE(text.find("https://srv.example/api"), std::string::npos) << text;
    EXPECT_NE(text.find("\"geocode_url\":\"https://api.map.baidu.com\""), std::string::npos) << text;
}

TEST(RedactUrl, DropsUserInformationQueryAndFragment) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.mapbox.com/v4/t/tilequery/116.3,39.9.json?access_token=pk.x",
         "https://api.mapbox.com/v4/t/tilequery/116.3,39.9.json"},
        {"http://u:p@host:8080/star/getStar?uid=7", "http://host:8080/star/getStar"},
        {"http://host/a#frag", "http://host/a"},
        {"http://host", "http://host"},
        {"http://host?x=1", "http://host"},
        {"http://host/p@q", "http://host/p@q"},  // an @ in the path is not user information
        {"", ""},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(RedactUrl(url), expected);
    }
}

TEST(Settings, LoadReadsTheNamedFileAndCreatesTheDataFolder) {
    testing_support::ScratchDir scratch("skymap-settings");
    const fs::path root = scratch.path();
    fs::path file = root / "my-settings.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load reads it.
    std::ofstream(file) << R"({"server_url":"http://127.0.0.1:9"})";
    FakeEnv env{{{"SKYMAP_SETTINGS", file.string()}, {"SKYMAP_DATA_DIR", (root / "data" / "deep").string()}}};

    Settings s = Settings::Load(env.Lookup());
    EXPECT_EQ(s.ServerUrl(), "http://127.0.0.1:9");
    // Load leaves the disk alone; the call to DataDir below creates the folder, missing parents
    // included.
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_EQ(s.DataDir(), (root / "data" / "deep").string());
    EXPECT_TRUE(fs::is_directory(root / "data" / "deep"));

    // Without SKYMAP_SETTINGS the file is settings.json in the data folder; none there is fine.
    FakeEnv bare{{{"SKYMAP_DATA_DIR", root.string()}}};
    // The root holds my-settings.json but no settings.json, so the earlier address must not turn
    // up, and the absent file must not be logged.
    LogCapture log;
    EXPECT_EQ(Settings::Load(bare.Lookup()).ServerUrl(), "");
    EXPECT_EQ(log.lines().size(), 0u);
    fs::remove_all(root);
}

}  // namespace
}  // namespace skymap
