// The same cases on both stores: SQLite (a file) and PostgreSQL (a cluster of its own, started
// in a temporary folder as an unprivileged user), through the interface and through `serve`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server_harness.h"
#include "store.h"

namespace skymap_server {
namespace {

using testing::PostgresCluster;
using testing::RunServer;
using testing::Scratch;
using testing::ServeProcess;

enum class Backend { Sqlite, Postgres };

class Stores : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            PostgresCluster& pg = PostgresCluster::Get();
            if (!pg.available()) GTEST_SKIP() << pg.why();
            where_ = pg.NewDatabase();
        } else {
            where_ = (Scratch("store") / "stars.db").string();
        }
    }
    std::unique_ptr<Store> Open(int connections = 2) {
        StoreStatus status;
        auto store = OpenStore(where_, connections, status);
        EXPECT_TRUE(store) << status.why;
        return store;
    }
    static StarInput Star(const std::string& uid, const std::string& name, double mag = 3) {
        return {uid, name, "for " + name, "Ori", 5.5, -10, mag};
    }
    std::string where_;
};

std::vector<std::string> Names(const std::vector<StarRow>& rows) {
    std::vector<std::string> names;
    for (const StarRow& r : rows) names.push_back(r.name);
    return names;
}

// The user's stars come whole, the others' are the latest N, both in the order added; a uid made
// of SQL is a value and matches nobody.
TEST_P(Stores, OwnStarsWholeAndTheLatestOfEverybodyElse) {
    auto store = Open();
    ASSERT_TRUE(store);
    for (const char* name : {"b1", "a1", "b2", "c1", "a2", "b3", "a3", "c2"})
        ASSERT_TRUE(store->AddStar(Star(std::string(1, name[0]), name)).ok()) << name;
    std::vector<StarRow> mine, rest;
    ASSERT_TRUE(store->Stars("a", 3, mine, rest).ok());
    EXPECT_EQ(Names(mine), (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_EQ(Names(rest), (std::vector<std::string>{"c1", "b3", "c2"}));
    ASSERT_TRUE(store->Stars("b", 100, mine, rest).ok());
    EXPECT_EQ(Names(mine), (std::vector<std::string>{"b1", "b2", "b3"}));
    EXPECT_EQ(Names(rest), (std::vector<std::string>{"a1", "c1", "a2", "a3", "c2"}));
    ASSERT_TRUE(store->Stars("x' OR '1'='1", 2, mine, rest).ok());
    EXPECT_TRUE(mine.empty());
    EXPECT_EQ(Names(rest), (std::vector<std::string>{"a3", "c2"}));
    ASSERT_TRUE(store->Stars("a", 0, mine, rest).ok());
    EXPECT_TRUE(rest.empty());
    // Values and texts come back as stored.
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_DOUBLE_EQ(mine[0].ra, 5.5);
    EXPECT_DOUBLE_EQ(mine[0].dec, -10);
    EXPECT_DOUBLE_EQ(mine[0].mag, 3);
    EXPECT_EQ(mine[0].desc, "for a1");
    EXPECT_EQ(mine[0].constellation, "Ori");
}

struct BadStar {
    const char* name;
    StarInput star;
};

TEST_P(Stores, BadValuesAreRefusedAndNothingIsStored) {
    auto store = Open();
    ASSERT_TRUE(store);
    const BadStar bad[] = {
        {"no uid", {"", "n", "", "", 1, 0, 1}},
        {"no name", {"u", "", "", "", 1, 0, 1}},
        {"ra 24", {"u", "n", "", "", 24, 0, 1}},
        {"ra negative", {"u", "n", "", "", -0.1, 0, 1}},
        {"dec 91", {"u", "n", "", "", 1, 91, 1}},
        {"mag -1e30", {"u", "n", "", "", 1, 0, -1e30}},
        {"mag 31", {"u", "n", "", "", 1, 0, 31}},
        {"mag NaN", {"u", "n", "", "", 1, 0, std::nan("")}},
        {"name not UTF-8", {"u", "\xE7\x88", "", "", 1, 0, 1}},
        {"desc not UTF-8", {"u", "n", "\xC0\xAF", "", 1, 0, 1}},
        {"uid not UTF-8", {"\xFF", "n", "", "", 1, 0, 1}},
        {"NUL in name", {"u", std::string("a\0b", 3), "", "", 1, 0, 1}},
        {"long name", {"u", std::string(kMaxNameBytes + 1, 'n'), "", "", 1, 0, 1}},
        {"long desc", {"u", "n", std::string(kMaxDescBytes + 1, 'd'), "", 1, 0, 1}},
    };
    for (const BadStar& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store->AddStar(c.star).kind, StoreStatus::Invalid);
    }
    std::vector<StarRow> mine, rest;
    ASSERT_TRUE(store->Stars("u", 10, mine, rest).ok());
    EXPECT_TRUE(mine.empty());
    EXPECT_TRUE(rest.empty());
    // The edges themselves are fine.
    EXPECT_TRUE(store->AddStar({"u", std::string(kMaxNameBytes, 'n'), "", "", 0, -90, -30}).ok());
    EXPECT_TRUE(store->AddStar({"u", "n", std::string(kMaxDescBytes, 'd'), "", 23.999, 90, 30}).ok());
}

TEST_P(Stores, SwitchAndHealth) {
    auto store = Open();
    ASSERT_TRUE(store);
    std::string value;
    ASSERT_TRUE(store->StarmapSwitch(value).ok());
    EXPECT_EQ(value, "0");
    ASSERT_TRUE(store->SetStarmapSwitch("1").ok());
    ASSERT_TRUE(store->SetStarmapSwitch("2").ok());
    auto other = Open();  // another process's view
    ASSERT_TRUE(other->StarmapSwitch(value).ok());
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(store->Ping().ok());
}

// Two servers on one database answer alike, a star added while they run included; each request
// gives one log line without its query; the health route answers; both stop cleanly.
TEST_P(Stores, TwoServersOnOneDatabaseAnswerAlikeAndLogEachRequest) {
    ASSERT_EQ(RunServer({"add-star", "--db", where_, "--uid", "alice", "--name", "爱丽丝之星", "--ra", "5.59", "--dec",
                         "-5.39", "--mag", "2.4", "--desc", "送给爱丽丝"})
                  .status,
              0);
    ServeProcess one({"--db", where_, "--others", "1"}), two({"--db", where_, "--others", "1"});
    ASSERT_TRUE(one.running());
    ASSERT_TRUE(two.running());
    ASSERT_NE(one.port(), two.port());
    const testing::CommandResult added = RunServer({"add-star", "--db", where_, "--uid", "bob", "--name", "Bob",
                                                    "--ra", "18.6", "--dec", "38.8", "--mag", "2.6"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "added star for uid bob: Bob, ra 18.6 h, dec 38.8 deg, mag 2.6\n");
    ASSERT_EQ(RunServer({"add-star", "--db", where_, "--uid", "carol", "--name", "Carol", "--ra", "1", "--dec", "2",
                         "--mag", "3"})
                  .status,
              0);
    for (ServeProcess* s : {&one, &two}) {
        SCOPED_TRACE(s->port());
        const testing::Reply r = testing::Get(s->port(), "/star/getStar?uid=alice");
        ASSERT_EQ(r.status, 200);
        EXPECT_NE(r.headers.find("application/json"), std::string::npos);
        const auto doc = nlohmann::json::parse(r.body);
        EXPECT_EQ(doc["code"], 0);
        ASSERT_EQ(doc["data"]["userStar"].size(), 1u);
        const auto& mine = doc["data"]["userStar"][0];
        EXPECT_EQ(mine["starName"], "爱丽丝之星");
        EXPECT_EQ(mine["starDesc"], "送给爱丽丝");
        EXPECT_DOUBLE_EQ(mine["ra"].get<double>(), 5.59);
        EXPECT_DOUBLE_EQ(mine["dec"].get<double>(), -5.39);
        EXPECT_DOUBLE_EQ(mine["mag"].get<double>(), 2.4);
        ASSERT_EQ(doc["data"]["allStar"].size(), 1u);  // --others 1: the latest only
        EXPECT_EQ(doc["data"]["allStar"][0]["starName"], "Carol");
        const testing::Reply health = testing::Get(s->port(), "/health");
        EXPECT_EQ(health.status, 200);
        EXPECT_EQ(health.body, "ok\n");
        EXPECT_EQ(testing::Get(s->port(), "/starmap").body, "0");
        EXPECT_EQ(testing::Get(s->port(), "/nowhere?x=1").status, 404);
    }
    EXPECT_EQ(one.Stop(), 0);
    EXPECT_EQ(two.Stop(), 0);
    const std::string log = one.log();
    EXPECT_NE(log.find("GET /star/getStar 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /health 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /nowhere 404 "), std::string::npos) << log;
    EXPECT_EQ(log.find("alice"), std::string::npos) << "the query stays out of the log";
    int lines = 0;
    for (char c : log) lines += c == '\n';
    EXPECT_EQ(lines, 4) << log;
}

INSTANTIATE_TEST_SUITE_P(Backends, Stores, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace skymap_server
