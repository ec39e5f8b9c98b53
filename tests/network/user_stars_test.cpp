// User stars from the module's server over real HTTP on loopback: the reference server for the
// main path, stand-ins for the stored-copy rules, bad replies, late replies and slow servers.
#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>

#include "LoopbackServers.h"
#include "NetFixture.h"
#include "astro/CelestialCoordinates.h"
#include "scene/ClientMain_landscape.h"
#include "hud/DlgMenu_landscape.h"
#include "labels/DlgStarTips.h"
#include "labels/LookAtManager.h"
#include "module_options.h"

namespace skymap {
namespace {

using testing::ClosedPort;
using testing::ReferenceServer;
using testing::RunServerCommand;
using testing::StandIn;
using testing::TempFolder;

// Degrees to a unit vector with y up: altitude 0, azimuth 0 gives (0, 0, 1), azimuth 90 gives (1,
// 0, 0), and altitude 90 gives (0, 1, 0). Being written out here, it checks positions without
// going through the module's own conversion.
Vector3 Direction(float alt, float az) {
    const float a = alt * Mathf::Deg2Rad, z = az * Mathf::Deg2Rad;
    return Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z));
}

// Both lists are raw JSON, items joined by commas, so an empty text yields an empty array. A code
// other than 0 makes a well-formed document that reports an error.
std::string Doc(const std::string& userStars, const std::string& allStars, int code = 0) {
    return R"({"code":)" + std::to_string(code) + R"(,"msg":"","data":{"userStar":[)" + userStars +
           R"(],"allStar":[)" + allStars + "]}}";
}
// The numbers are passed as JSON text so that a test can insert 1e39 or a quoted "3". The name is
// pasted in unescaped and must not contain quotes or backslashes.
std::string Item(const std::string& name, const std::string& ra = "5.5", const std::string& dec = "-10",
                 const std::string& mag = "3") {
    return R"({"ra":)" + ra + R"(,"dec":)" + dec + R"(,"mag":)" + mag + R"(,"constellation":"","starName":")" +
           name + R"(","starDesc":"for )" + name + R"("})";
}

class UserStars : public testing::NetFixture {};

TEST_F(UserStars, ReferenceServerStarsArePlacedSizedStoredAndKeepTheirSkyPosition) {
    const std::string db = (TempFolder("ref") / "stars.db").string();
    ASSERT_EQ(RunServerCommand({"add-star", "--db", db, "--uid", "u 1&x", "--name", "安娜之星", "--ra", "5.5", "--dec",
                                "-10", "--mag", "2.4", "--desc", "给安娜"}),
              0);
    ASSERT_EQ(RunServerCommand({"add-star", "--db", db, "--uid", "bob", "--name", "Bob", "--ra", "18.6", "--dec",
                                "38.8", "--mag", "2.6", "--desc", "for Bob"}),
              0);
    ReferenceServer server(db);
    ASSERT_GT(server.port(), 0);
    model = "classic";  // the expected directions are the classic fixed-star routine's
    Boot(server.url());
    // A device fix first: the star field has then turned away from the frame it was placed in.
    module->Device().SetLocationFix(-33.87f, 151.21f);
    ASSERT_TRUE(RunUntil([] { return AutoPositionManager::singleton().DataState; }));

    ASSERT_TRUE(SendUid("u 1&x"));  // the uid travels percent-encoded
    ASSERT_EQ(Placed().size(), 2u);
    StarObject* mine = UserStar("安娜之星");
    StarObject* other = UserStar("Bob");
    ASSERT_TRUE(mine && other);
    EXPECT_TRUE(mine->isMyStar);
    EXPECT_FALSE(other->isMyStar);
    EXPECT_EQ(mine->starDesc, "给安娜");
    // Sizes by hand: m 2.4 → scale 0, ((3 − 2.4)·2 + 9)/2 = 5.1; m 2.6 → 2.6·45/7, (9 − 2.6)/2.
    EXPECT_FLOAT_EQ(mine->scale, 0.f);
    EXPECT_NEAR(mine->trans->localScale.x, 5.1f, 1e-5f);
    EXPECT_NEAR(other->scale, 16.7142857f, 1e-4f);
    EXPECT_NEAR(other->trans->localScale.x, 3.2f, 1e-5f);
    EXPECT_NEAR(other->fontSize, 30 + 6.4f * 30 / 7, 1e-4f);
    EXPECT_EQ(PlayerPrefs::GetString("preUid"), "u 1&x");
    EXPECT_EQ(PlayerPrefs::GetInt("hasUserStar"), 1);
    EXPECT_TRUE(DateTime::ParseIso8601(PlayerPrefs::GetString("lastTimeGetStar")).has_value());

    // Searchable in both generations (they have no new-catalogue counterpart).
    StarManager& stars = StarManager::singleton();
    for (SolarSystemMode mode : {SolarSystemMode::Legacy, SolarSystemMode::New}) {
        stars.SetDisplayMode(mode);
        const auto& list = stars.GetSearchStars();
        EXPECT_NE(std::find(list.begin(), list.end(), mine), list.end());
        EXPECT_NE(std::find(list.begin(), list.end(), other), list.end());
    }
    stars.SetDisplayMode(SolarSystemMode::Legacy);

    // Now and an hour later each stands where the fixed-star routine puts it for that moment.
    for (double hours : {0.0, 1.0}) {
        SCOPED_TRACE(hours);
        module->Clock()->AdvanceSeconds(hours * 3600);
        for (int i = 0; i < 31; ++i) module->Frame();  // the next sky-time tick
        for (StarObject* s : {mine, other}) {
            const AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(151.21f, -33.87f, s->ra, s->dec,
                                                                                     Clock::Current().UtcNow());
            EXPECT_LT(Vector3::Angle(s->trans->position().normalized(), Direction(h.altitude, h.azimuth)), 0.1f)
                << s->name;
        }
    }
    module.reset();  // closes its connections before the server stops
}

// Which sendUid asks the server, given what the device stored; the stored copy holds "Stored".
struct StoredCase {
    const char* name;
    const char* preUid;  // null: nothing stored
    int hasUserStar;
    const char* lastTime;  // days before now as "-N", or a literal text
    const char* uid;
    // True expects one request and the star "Fetched"; false expects no request and the star
    // "Stored".
    bool fetches;
};
// The copy is used only for the same user, with own stars recorded, and at an age below seven
// days: 6.9 days still counts, exactly 7 does not. An unreadable or future moment is treated as
// obsolete.
constexpr StoredCase kStored[] = {
    {"same user with own stars, 1 day", "u1", 1, "-1", "u1", false},
    {"same user without own stars", "u1", 0, "-1", "u1", true},
    {"empty identity stored empty", "", 0, "-1", "", false},
    {"7 days old", "u1", 1, "-7", "u1", true},
    {"6.9 days old", "u1", 1, "-6.9", "u1", false},
    {"another user", "u1", 1, "-1", "u2", true},
    {"unreadable moment", "u1", 1, "yesterday", "u1", true},
    {"moment in the future", "u1", 1, "+1", "u1", true},
    {"nothing stored", nullptr, 0, "", "null", true},
};

TEST_F(UserStars, StoredCopyOrFetchBySevenDayRule) {
    StandIn server([](const httplib::Request&, httplib::Response& res) {
        res.set_content(Doc(Item("Fetched"), ""), "application/json");
    });
    for (const StoredCase& c : kStored) {
        SCOPED_TRACE(c.name);
        Boot(server.url());
        // Written after Boot and before sendUid, because it is the arrival of the identity that
        // decides between the copy and a fetch.
        if (c.preUid) {
            PlayerPrefs::SetString("preUid", c.preUid);
            PlayerPrefs::SetInt("hasUserStar", c.hasUserStar);
            PlayerPrefs::SetString("allStar", Doc("", Item("Stored")));
            std::string when = c.lastTime;
            // A leading sign marks an offset in days, so "-6.9" becomes the text of the moment 6.9
            // days ago. Anything else, such as "yesterday", is stored as it stands.
            if (!when.empty() && (when[0] == '-' || when[0] == '+'))
                when = Global::GetNow().AddDays(std::stod(when)).ToString("yyyy-MM-dd HH:mm:ss");
            PlayerPrefs::SetString("lastTimeGetStar", when);
        }
        const size_t before = server.requests().size();
        ASSERT_TRUE(SendUid(c.uid));
        EXPECT_EQ(server.requests().size() - before, c.fetches ? 1u : 0u);
        ASSERT_EQ(Placed().size(), 1u);
        EXPECT_EQ(Placed()[0]->name, c.fetches ? "Fetched" : "Stored");
        module.reset();
    }
}

TEST_F(UserStars, BadReplyIsNotStoredAndTheStoredCopyIsShown) {
    struct Bad {
        const char* name;
        int status;
        std::string body;
    };
    // The rows differ from a good reply in as little as possible: the HTTP 500 and code 1 rows
    // carry a usable star, and the huge one is valid JSON followed by 5 MiB of spaces. Each
    // therefore tests its own reason for refusal.
    const Bad bad[] = {
        {"HTTP 500", 500, Doc(Item("Bad"), "")},
        {"code 1", 200, Doc(Item("Bad"), "", 1)},
        {"not JSON", 200, "<html>busy</html>"},
        {"huge", 200, Doc(Item("Bad"), "") + std::string(5u << 20, ' ')},
        {"wrong shape", 200, R"({"code":0,"data":{"userStar":"Bad","allStar":[]}})"},
        {"no data", 200, R"({"code":0})"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        StandIn server([&b](const httplib::Request&, httplib::Response& res) {
            res.status = b.status;
            res.set_content(b.body, "application/json");
        });
        Boot(server.url());
        const std::string good = Doc(Item("Good"), "");
        PlayerPrefs::SetString("preUid", "u1");
        PlayerPrefs::SetInt("hasUserStar", 1);
        PlayerPrefs::SetString("allStar", good);
        const std::string old = Global::GetNow().AddDays(-8).ToString("yyyy-MM-dd HH:mm:ss");
        PlayerPrefs::SetString("lastTimeGetStar", old);  // obsolete: a fetch is made
        LogCapture log;
        ASSERT_TRUE(SendUid("u1"));
        // Shows that the fetch really happened and was not repeated. Without it, a module that
        // went straight to the stored copy would pass the checks below.
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(PlayerPrefs::GetString("allStar"), good);
        // The old moment has to stay: a fresh one would make the eight-day-old copy look current
        // and put off the next fetch by days.
        EXPECT_EQ(PlayerPrefs::GetString("lastTimeGetStar"), old);
        ASSERT_EQ(Placed().size(), 1u);
        EXPECT_EQ(Placed()[0]->name, "Good");
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "the server's reply was not used"));
        module.reset();
    }
}

TEST_F(UserStars, ItemsWithoutFiniteRaDecOrMagAreSkipped) {
    const std::string items = Item("ok") + "," + R"({"dec":1,"mag":2,"starName":"no ra"})" + "," +
                              Item("dec beyond a float", "1", "1e39") + "," + Item("text mag", "1", "1", R"("3")") + "," +
                              Item("mag -1e30", "1", "1", "-1e30") + "," + Item("mag 31", "1", "1", "31") + "," +
                              R"(7,null)";
    StandIn server([&](const httplib::Request&, httplib::Response& res) {
        res.set_content(Doc(items, Item("ok too")), "application/json");
    });
    Boot(server.url());
    ASSERT_TRUE(SendUid("u1"));
    ASSERT_EQ(Placed().size(), 2u);
    EXPECT_EQ(Placed()[0]->name, "ok");
    EXPECT_EQ(Placed()[1]->name, "ok too");
}

// The host may send the identity before the star field has started (here at the first frame,
// with a stored copy that applies at once): the stars are placed once it has.
TEST_F(UserStars, IdentityBeforeTheStarFieldStartsStillPlacesTheStars) {
    // Built directly because Boot returns only after loading has ended, which is too late for this
    // case.
    ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T11:00:00Z", &host);
    module = std::make_unique<Module>(o);
    PlayerPrefs::SetString("preUid", "u1");
    PlayerPrefs::SetInt("hasUserStar", 1);
    PlayerPrefs::SetString("allStar", Doc(Item("Early"), ""));
    // Must lie in the module's past by less than seven days; by the rule tested above, a future
    // moment would lead to a fetch instead of the copy.
    PlayerPrefs::SetString("lastTimeGetStar", "2026-01-15 18:00:00");
    module->PostHostMessage("sendUid", "u1");
    module->Frame();
    // Confirms the premise of the test: after this frame the star field has not started. Exists()
    // comes first so that singleton() is not called when there is no manager.
    EXPECT_FALSE(StarManager::Exists() && StarManager::singleton().started);
    ASSERT_TRUE(RunUntil([] { return !AppEntry::needWaitAddStar; }));
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0]->name, "Early");
}

TEST_F(UserStars, LateReplyForAnEarlierUserDoesNotOverwriteTheNewerOne) {
    // Atomic because the test thread sets it while a server thread polls it. It is declared before
    // the server, so it outlives the handler that refers to it.
    std::atomic<bool> releaseOld{false};
    StandIn server([&](const httplib::Request& req, httplib::Response& res) {
        const std::string uid = req.get_param_value("uid");
        if (uid == "old")
            while (!releaseOld) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        res.set_content(Doc(Item("star of " + uid), ""), "application/json");
    });
    Boot(server.url());
    module->PostHostMessage("sendUid", "old");
    ASSERT_TRUE(RunUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(SendUid("new"));
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0]->name, "star of new");
    releaseOld = true;
    // Lets the old request finish, and the frame after it gives a late reply its chance to do harm
    // before the checks are repeated.
    ASSERT_TRUE(RunUntil([] { return WebRequest::pendingCount() == 0; }));
    module->Frame();
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0]->name, "star of new");
    // The stored owner must be the newer user as well, not just the stars on show.
    EXPECT_EQ(PlayerPrefs::GetString("preUid"), "new");
}

TEST_F(UserStars, ServerDownOrSilentReleasesTheWaitingSearchWithNoStars) {
    {
        SCOPED_TRACE("down");
        Boot("http://127.0.0.1:" + std::to_string(ClosedPort()));
        ASSERT_TRUE(SendUid("u1"));
        EXPECT_TRUE(Placed().empty());
        // A failed fetch must not record an owner, or the next sendUid could take an absent copy
        // for this user's.
        EXPECT_FALSE(PlayerPrefs::HasKey("preUid"));
        module.reset();
    }
    {
        SCOPED_TRACE("silent");
        StandIn server([](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/plain"); });
        server.Hold();
        // Static so that the lambda can read it without a capture. TearDown puts the normal time
        // source back.
        static double fakeNow = 0;
        WebRequest::SetTimeSource([] { return fakeNow; });
        Boot(server.url());
        module->PostHostMessage("sendUid", "u1");
        // A held request is still recorded on arrival, so this passes although no reply is sent.
        ASSERT_TRUE(RunUntil([&] { return server.requests().size() == 1; }));
        for (int i = 0; i < 10; ++i) module->Frame();
        EXPECT_TRUE(AppEntry::needWaitAddStar);  // still waiting for the reply
        // Moves the request's clock one second past its limit, so the test does not have to sit
        // through the real time-out. The shorter two-second wall limit below then has to be met
        // through this clock.
        fakeNow += StarJsonParse::FetchTimeoutSeconds + 1;
        ASSERT_TRUE(RunUntil([] { return !AppEntry::needWaitAddStar; }, 2));
        EXPECT_TRUE(Placed().empty());
        module.reset();
    }
}

// The tracker and the labels let go of a user star before its record is destroyed.
TEST_F(UserStars, ReplacedStarsLeaveTheTrackerBeforeTheyAreDestroyed) {
    // The handler refers to this text, so changing it between the two sendUid calls changes what
    // the second fetch returns.
    std::string reply = Doc(Item("First"), "");
    StandIn server([&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
    Boot(server.url());
    ASSERT_TRUE(SendUid("u1"));
    ASSERT_EQ(Placed().size(), 1u);
    StarObject* first = UserStar("First");
    LookAtManager::singleton().CurStars.push_back(first);  // as if in view
    DlgMenu_landscape::singleton().curSerchData.push_back(SerchData::Of(first));  // as if listed

    // Static because the handler below has no captures, and cleared because statics keep their
    // contents if the test is repeated in one process.
    static std::vector<std::string> exited;
    static std::vector<bool> aliveAtExit;
    exited.clear();
    aliveAtExit.clear();
    // The handler is shared by all stars and outlives this test, so the old one is put back after
    // the replacement.
    auto* previous = StarObject::ExitHandler;
    StarObject::ExitHandler = [](StarObject& s) {
        exited.push_back(s.name);
        const auto& all = StarManager::singleton().Stars;
        // Searches the manager's owning list by address: finding the star there means its record
        // still exists while the exit handler runs.
        aliveAtExit.push_back(std::any_of(all.begin(), all.end(), [&](const auto& p) { return p.get() == &s; }));
    };
    reply = Doc(Item("Second"), "");
    PlayerPrefs::SetInt("hasUserStar", 0);  // so the same user fetches again
    ASSERT_TRUE(SendUid("u1"));
    StarObject::ExitHandler = previous;

    // Exactly one exit, for the replaced star; a second entry would mean it was let go twice or
    // that another star was dropped with it.
    ASSERT_EQ(exited, std::vector<std::string>{"First"});
    EXPECT_TRUE(aliveAtExit[0]);
    const auto& cur = LookAtManager::singleton().CurStars;
    EXPECT_EQ(std::find(cur.begin(), cur.end(), first), cur.end());
    for (const SerchData& row : DlgMenu_landscape::singleton().curSerchData) EXPECT_NE(row.starObject, first);
    for (const auto& label : DlgStarTips::singleton().StarLabels()) EXPECT_NE(label.star, first);
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0]->name, "Second");
}

}  // namespace
}  // namespace skymap

namespace skymap {
namespace {

// ---- a kill between the stored copy's writes ----

// Keeps every write in order, so the state after each one (what a process killed right then would
// leave on disk, each write being durable on its own) can be rebuilt and looked at.
class JournalStore final : public IKeyValueStore {
public:
    using Op = std::function<void(IKeyValueStore&)>;
    // Reads are answered from the live store and not recorded, so the journal's length counts
    // writes alone.
    int GetInt(std::string_view k, int d) override { return now_.GetInt(k, d); }
    float GetFloat(std::string_view k, float d) override { return now_.GetFloat(k, d); }
    std::string GetString(std::string_view k, std::string_view d) override { return now_.GetString(k, d); }
    bool HasKey(std::string_view k) override { return now_.HasKey(k); }
    // Key and value are copied into the closure, since a string_view may refer to text that is
    // gone by the time the write is replayed.
    void SetInt(std::string_view k, int v) override { Do([k = std::string(k), v](IKeyValueStore& s) { s.SetInt(k, v); }); }
    void SetFloat(std::string_view k, float v) override {
        Do([k = std::string(k), v](IKeyValueStore& s) { s.SetFloat(k, v); });
    }
    void SetString(std::string_view k, std::string_view v) override {
        Do([k = std::string(k), v = std::string(v)](IKeyValueStore& s) { s.SetString(k, v); });
    }
    void DeleteKey(std::string_view k) override { Do([k = std::string(k)](IKeyValueStore& s) { s.DeleteKey(k); }); }
    void DeleteAll() override { Do([](IKeyValueStore& s) { s.DeleteAll(); }); }

    size_t size() const { return ops_.size(); }
    // The store as the first n writes left it.
    std::unique_ptr<IKeyValueStore> After(size_t n) const {
        // Replays the first n writes into an empty store, so 0 gives an empty one. n must not
        // exceed size(), as the index is not checked.
        auto s = std::make_unique<MemoryKeyValueStore>();
        for (size_t i = 0; i < n; ++i) ops_[i](*s);
        return s;
    }

private:
    // Applies the write at once and then keeps it, so that live reads and a later replay agree.
    // The call has to come before the move, which may leave op empty.
    void Do(Op op) {
        op(now_);
        ops_.push_back(std::move(op));
    }
    MemoryKeyValueStore now_;
    std::vector<Op> ops_;
};

TEST_F(UserStars, AKillBetweenTheStoredCopysWritesNeverGivesOneUserAnothersStars) {
    // Each user's document names its owner in its one star.
    StandIn server([](const httplib::Request& req, httplib::Response& res) {
        res.set_content(Doc(Item("star of " + req.get_param_value("uid")), ""), "application/json");
    });
    Boot(server.url());
    JournalStore journal;
    // Installed after Boot, so the journal holds writes from here on. It is a local, so the module
    // is destroyed and the store reset to null before it goes out of scope.
    PlayerPrefs::SetStore(&journal);
    ASSERT_TRUE(SendUid("ann"));
    const size_t annStored = journal.size();
    ASSERT_TRUE(SendUid("bob"));
    ASSERT_GT(journal.size(), annStored);
    // At every moment of bob's writes, the stored copy either has no owner (the next start
    // fetches) or belongs to the owner it names.
    for (size_t n = annStored; n <= journal.size(); ++n) {
        SCOPED_TRACE(n - annStored);
        auto after = journal.After(n);
        if (!after->HasKey("preUid")) continue;
        const std::string owner = after->GetString("preUid");
        // If bob's name were written while ann's document was still stored, one of these states
        // would have the owner "bob" beside "star of ann" and fail here.
        EXPECT_NE(after->GetString("allStar").find("star of " + owner), std::string::npos) << owner;
    }
    // The loop skips states without an owner, so this makes sure the sequence does end with bob's
    // copy in place.
    EXPECT_EQ(journal.After(journal.size())->GetString("preUid"), "bob");
    module.reset();
    PlayerPrefs::SetStore(nullptr);
}

class OtherAssets : public testing::NetFixture {};

TEST_F(OtherAssets, ShownOnlyWhenTheServerAnswersOne) {
    struct Case {
        const char* name;
        const char* value;  // null: the server is down
        bool shown;
    };
    const Case cases[] = {{"answer 1", "1", true}, {"answer 0", "0", false}, {"server down", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = (testing::TempFolder("assets") / "stars.db").string();
        std::unique_ptr<testing::ReferenceServer> server;
        if (c.value) {
            // The value is written by a separate process that has ended before the server starts.
            // TempFolder empties the folder for each case, so no value carries over.
            ASSERT_EQ(testing::RunServerCommand({"set-starmap", "--db", db, "--value", c.value}), 0);
            server = std::make_unique<testing::ReferenceServer>(db);
        }
        Boot(server ? server->url() : "http://127.0.0.1:" + std::to_string(testing::ClosedPort()));
        SceneObject* extra = AppEntry::Instance->OtherAssets;
        ASSERT_NE(extra, nullptr);
        // Hidden first, so that being active at the end can only come from the server's answer.
        extra->SetActive(false);
        // The task is not awaited. RunUntil tests its condition before running a frame, so the
        // request must already count as pending when this call returns.
        ClientMain_landscape::singleton().CheckShowOtherAsset().Forget();
        ASSERT_TRUE(RunUntil([] { return WebRequest::pendingCount() == 0; }));
        module->Frame();
        EXPECT_EQ(extra->activeSelf(), c.shown);
        module.reset();
    }
}

}  // namespace
}  // namespace skymap
