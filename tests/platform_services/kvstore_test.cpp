#include "platform/services/kvstore.h"

#include <gtest/gtest.h>
#include <csignal>
#include <chrono>
#include <thread>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/core/log.h"
#include "scratch_dir.h"

namespace skymap {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
struct TempDir : testing_support::ScratchDir {
    TempDir() : ScratchDir("skymap-kv") {}
};

// Writes one value of every kind, plus the awkward ones, and checks them back.
void WriteSample(IKeyValueStore& s) {
    s.SetInt("guideState_v1", 1);
    s.SetInt("neg", -2147483647 - 1);
    s.SetFloat("m_Accuracy", 0.1f);
    s.SetString("preUid", "user-42");
    s.SetString("allStar", "{\"code\":0,\"starName\":\"天狼星\"}");
    s.SetString("empty", "");
    s.SetString("nul", std::string_view("a\0b", 3));
    s.SetString("O'Brien\"; DROP TABLE prefs; --", "quoted key");
}

void CheckSample(IKeyValueStore& s) {
    EXPECT_EQ(s.GetInt("guideState_v1"), 1);
    EXPECT_EQ(s.GetInt("neg"), -2147483647 - 1);
    EXPECT_EQ(s.GetFloat("m_Accuracy"), 0.1f);  // bit-exact
    EXPECT_EQ(s.GetString("preUid", "null"), "user-42");
    EXPECT_EQ(s.GetString("allStar"), "{\"code\":0,\"starName\":\"天狼星\"}");
    EXPECT_TRUE(s.HasKey("empty"));
    EXPECT_EQ(s.GetString("empty", "default"), "");
    EXPECT_EQ(s.GetString("nul"), std::string("a\0b", 3));
    EXPECT_EQ(s.GetString("O'Brien\"; DROP TABLE prefs; --"), "quoted key");
}

struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<IKeyValueStore>(const TempDir&)> open;
};

const StoreKind kStores[] = {
    {"memory", [](const TempDir&) { return std::make_unique<MemoryKeyValueStore>(); }},
    {"sqlite", [](const TempDir& d) { return std::make_unique<SqliteKeyValueStore>(d.File("prefs.db")); }},
};

TEST(KeyValueStore, TypedValuesDefaultsOverwriteAndDelete) {
    for (const auto& kind : kStores) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        auto s = kind.open(dir);
        WriteSample(*s);
        CheckSample(*s);

        // Missing keys and keys of another type give the caller's default.
        EXPECT_FALSE(s->HasKey("hasUserStar"));
        EXPECT_EQ(s->GetInt("hasUserStar"), 0);
        EXPECT_EQ(s->GetInt("hasUserStar", 7), 7);
        EXPECT_EQ(s->GetString("lastTimeGetStar"), "");
        EXPECT_EQ(s->GetFloat("preUid", 2.5f), 2.5f);
        EXPECT_EQ(s->GetInt("m_Accuracy", -1), -1);
        EXPECT_EQ(s->GetString("guideState_v1", "x"), "x");

        // Overwriting, also with another type, replaces the value.
        s->SetInt("guideState_v1", 0);
        EXPECT_EQ(s->GetInt("guideState_v1", 5), 0);
        s->SetString("guideState_v1", "text");
        EXPECT_EQ(s->GetInt("guideState_v1", 5), 5);
        EXPECT_EQ(s->GetString("guideState_v1"), "text");

        s->DeleteKey("preUid");
        s->DeleteKey("never-there");
        EXPECT_FALSE(s->HasKey("preUid"));
        EXPECT_EQ(s->GetString("preUid", "null"), "null");
        EXPECT_TRUE(s->HasKey("allStar"));
        s->DeleteAll();
        EXPECT_FALSE(s->HasKey("allStar"));
        EXPECT_FALSE(s->HasKey("m_Accuracy"));
    }
}

TEST(SqliteKeyValueStore, SurvivesReopen) {
    TempDir dir;
    {
        SqliteKeyValueStore s(dir.File("prefs.db"));
        ASSERT_TRUE(s.isOpen());
        WriteSample(s);
        s.DeleteKey("empty");
    }
    SqliteKeyValueStore again(dir.File("prefs.db"));
    ASSERT_TRUE(again.isOpen());
    EXPECT_FALSE(again.HasKey("empty"));
    EXPECT_EQ(again.GetInt("guideState_v1"), 1);
    EXPECT_EQ(again.GetFloat("m_Accuracy"), 0.1f);
    EXPECT_EQ(again.GetString("nul"), std::string("a\0b", 3));
}

// A process that dies right after its writes (no destructor, no close, no checkpoint) has
// still stored them: each Set is committed when it returns.
TEST(SqliteKeyValueStore, WritesSurviveAProcessThatDiesWithoutClosing) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* s = new SqliteKeyValueStore(path);  // never closed
        WriteSample(*s);
        _exit(s->isOpen() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SqliteKeyValueStore s(path);
    CheckSample(s);
}

// Killed at a random moment while it writes, over and over, a counter and a document that names
// it: after the restart each key holds the last value written to it, the one the writer had
// reported or the one it was writing when it died, and never anything torn.
TEST(SqliteKeyValueStore, AKillAtARandomMomentKeepsTheLastValuesWritten) {
    std::random_device seed;
    std::mt19937 rng(seed());
    auto document = [](int k) { return "{\"owner\":" + std::to_string(k) + ",\"pad\":\"" + std::string(3000, 'x') + "\"}"; };
    for (int round = 0; round < 4; ++round) {
        TempDir dir;
        const std::string path = dir.File("prefs.db");
        const int acksBeforeKill = std::uniform_int_distribution<int>(1, 60)(rng);
        SCOPED_TRACE(testing::Message() << "killed after " << acksBeforeKill << " reported writes");
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            auto* s = new SqliteKeyValueStore(path);  // never closed
            for (int k = 1;; ++k) {
                s->SetInt("counter", k);
                s->SetString("allStar", document(k));
                if (write(pipeFds[1], &k, sizeof k) != sizeof k) _exit(3);
            }
        }
        close(pipeFds[1]);
        int last = 0, k = 0;
        for (int i = 0; i < acksBeforeKill && read(pipeFds[0], &k, sizeof k) == sizeof k; ++i) last = k;
        // A moment inside the next writes, not only between two of them.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        while (read(pipeFds[0], &k, sizeof k) == sizeof k) last = k;
        close(pipeFds[0]);

        SqliteKeyValueStore s(path);
        ASSERT_TRUE(s.isOpen());
        const int counter = s.GetInt("counter", -1);
        EXPECT_TRUE(counter == last || counter == last + 1) << counter << " after " << last;
        const std::string doc = s.GetString("allStar");
        EXPECT_TRUE(doc == document(last) || doc == document(last + 1)) << doc.substr(0, 20);
        // The document is written after the counter.
        EXPECT_TRUE(doc == document(counter) || doc == document(counter - 1));
    }
}

TEST(SqliteKeyValueStore, UnusableFileIsLoggedAndReadsDefaults) {
    TempDir dir;
    fs::create_directories(dir.File("a-folder"));
    LogCapture log;
    SqliteKeyValueStore s(dir.File("a-folder"));
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    s.SetInt("k", 1);
    EXPECT_FALSE(s.HasKey("k"));
    EXPECT_EQ(s.GetInt("k", 9), 9);
}

TEST(PlayerPrefs, UsesTheCurrentStoreAndNeverANullOne) {
    MemoryKeyValueStore a;
    PlayerPrefs::SetStore(&a);
    PlayerPrefs::SetInt("guideState_v4", 1);
    EXPECT_EQ(a.GetInt("guideState_v4"), 1);
    PlayerPrefs::SetStore(nullptr);
    PlayerPrefs::SetString("x", "y");  // goes to the built-in memory store
    EXPECT_EQ(PlayerPrefs::GetString("x"), "y");
    EXPECT_FALSE(a.HasKey("x"));
    PlayerPrefs::DeleteAll();
}

}  // namespace
}  // namespace skymap
