// skymap-server's commands and replies under faults: refused options and values, a full disk, a
// locked or read-only file, an unreachable database, a row that is not UTF-8, a port already in
// use, a reply kept within bounds.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "server_harness.h"
#include "store.h"

namespace skymap_server {
namespace {

using testing::CommandResult;
using testing::RunServer;
using testing::Scratch;
using testing::ServeProcess;

long long CountStars(const std::string& db) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(h, "SELECT count(*) FROM stars", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    sqlite3_close(h);
    return n;
}

std::vector<std::string> AddArgs(const std::string& db, std::vector<std::string> extra) {
    std::vector<std::string> args{"add-star", "--db", db};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Every refusal is the usage status with the reason, and stores nothing.
TEST(ServerCommands, BadOptionsAndValuesAreRefused) {
    const std::string db = (Scratch("options") / "stars.db").string();
    ASSERT_EQ(RunServer(AddArgs(db, {"--uid", "u", "--name", "ok", "--ra", "1", "--dec", "2", "--mag", "3"})).status, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"hexadecimal ra", {"--uid", "u", "--name", "n", "--ra", "0x10", "--dec", "0", "--mag", "1"}, "decimal"},
        {"infinite mag", {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "inf"}, "decimal"},
        {"mag past a double", {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "1e400"}, "decimal"},
        {"mag -1e30", {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "-1e30"}, "mag"},
        {"ra 24", {"--uid", "u", "--name", "n", "--ra", "24", "--dec", "0", "--mag", "1"}, "ra"},
        {"unknown option", {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "1", "--bogus", "x"},
         "unknown option: --bogus"},
        {"repeated option", {"--uid", "u", "--name", "n", "--ra", "1", "--ra", "2", "--dec", "0", "--mag", "1"},
         "--ra is given twice"},
        {"missing mag", {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0"}, "--mag is needed"},
        {"name not UTF-8", {"--uid", "u", "--name", "\xE7\x88\xB1\xE4", "--ra", "1", "--dec", "0", "--mag", "1"},
         "UTF-8"},
        {"stray word", {"--uid", "u", "extra", "--name", "n"}, "unexpected word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = RunServer(AddArgs(db, c.args));
        EXPECT_EQ(r.status, 64);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(CountStars(db), 1);
    EXPECT_EQ(RunServer({"serve", "--db", db, "--workers", "0"}).status, 64);
    EXPECT_EQ(RunServer({"serve", "--db", db, "--port", "1e3"}).status, 64);
    EXPECT_EQ(RunServer({"frobnicate", "--db", db}).status, 64);
}

// On a disk that fills up (here: a file size limit), every run either stores its star and says
// so, or fails with the cause and a status of its own; none reports a lost write as stored.
TEST(ServerCommands, FullDiskNeverReportsALostWriteAsStored) {
    const std::string db = (Scratch("full") / "stars.db").string();
    ASSERT_EQ(RunServer(AddArgs(db, {"--uid", "first", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "1"})).status,
              0);
    const std::string desc(900, 'd');
    int stored = 0, failed = 0;
    for (int i = 0; i < 120; ++i) {
        const CommandResult r = RunServer(AddArgs(db, {"--uid", "u" + std::to_string(i % 7), "--name",
                                                       "star " + std::to_string(i), "--ra", "1", "--dec", "0",
                                                       "--mag", "1", "--desc", desc}),
                                          96 * 1024);
        if (r.status == 0) {
            ++stored;
            EXPECT_EQ(r.out.rfind("added star for uid", 0), 0u);
        } else {
            ++failed;
            EXPECT_EQ(r.status, 74) << r.err;
            EXPECT_TRUE(r.out.empty());
            EXPECT_NE(r.err.find("skymap-server: cannot"), std::string::npos) << r.err;
        }
    }
    EXPECT_GT(stored, 0);
    EXPECT_GT(failed, 0);
    EXPECT_EQ(CountStars(db), 1 + stored);
}

// Another writer holds the file past the wait: "database is locked", with the try-again status.
TEST(ServerCommands, LockedDatabaseHasAStatusOfItsOwn) {
    const std::string db = (Scratch("locked") / "stars.db").string();
    ASSERT_EQ(RunServer(AddArgs(db, {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "1"})).status, 0);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const CommandResult r = RunServer(AddArgs(db, {"--uid", "u", "--name", "m", "--ra", "1", "--dec", "0", "--mag", "1"}));
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    EXPECT_EQ(r.status, 75);
    EXPECT_NE(r.err.find("database is locked"), std::string::npos) << r.err;
    EXPECT_EQ(CountStars(db), 1);
}

// A database its user may only read: the cause and the read-only status.
TEST(ServerCommands, AReadOnlyDatabaseHasAStatusOfItsOwn) {
    const std::string db = (testing::SharedScratch() / "stars.db").string();
    ASSERT_EQ(RunServer(AddArgs(db, {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "1"})).status, 0);
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
    const CommandResult r =
        testing::RunServerAsOther(AddArgs(db, {"--uid", "u", "--name", "m", "--ra", "1", "--dec", "0", "--mag", "1"}));
    EXPECT_EQ(r.status, 73);
    EXPECT_NE(r.err.find("readonly database"), std::string::npos) << r.err;
    EXPECT_EQ(CountStars(db), 1);
}

// A PostgreSQL that does not answer: the cause and the unreachable status, for add-star and serve.
TEST(ServerCommands, AnUnreachableDatabaseHasAStatusOfItsOwn) {
    const std::string nowhere = "postgresql:///stars?host=" + Scratch("nowhere").string() + "&port=9&user=skymap";
    const CommandResult add =
        RunServer(AddArgs(nowhere, {"--uid", "u", "--name", "n", "--ra", "1", "--dec", "0", "--mag", "1"}));
    EXPECT_EQ(add.status, 69);
    EXPECT_NE(add.err.find("cannot connect to PostgreSQL"), std::string::npos) << add.err;
    const CommandResult serve = RunServer({"serve", "--db", nowhere, "--port", "0"});
    EXPECT_EQ(serve.status, 69);
    EXPECT_EQ(serve.out.find("listening"), std::string::npos);
}

// A row stored before names were checked, not valid UTF-8, is sent repaired and logged; everybody
// still gets their stars.
TEST(ServerReplies, ARowThatIsNotUtf8NeverBreaksTheReply) {
    const std::string db = (Scratch("utf8") / "stars.db").string();
    ASSERT_EQ(RunServer(AddArgs(db, {"--uid", "alice", "--name", "Alice", "--ra", "1", "--dec", "0", "--mag", "1"})).status,
              0);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "INSERT INTO users(uid) VALUES('bob');"
                           "INSERT INTO stars(uid, name, ra, dec, mag) VALUES('bob', CAST(X'E788B1FF' AS TEXT), 2, 3, 4)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    ServeProcess server({"--db", db});
    ASSERT_TRUE(server.running());
    for (const char* uid : {"alice", "bob", "carol"}) {
        SCOPED_TRACE(uid);
        const testing::Reply r = testing::Get(server.port(), std::string("/star/getStar?uid=") + uid);
        ASSERT_EQ(r.status, 200);
        const auto doc = nlohmann::json::parse(r.body);
        const auto& all = doc["data"];
        EXPECT_EQ(all["userStar"].size() + all["allStar"].size(), 2u);
        for (const auto& list : {all["userStar"], all["allStar"]})
            for (const auto& item : list)
                if (item["starName"] != "Alice") {
                    EXPECT_EQ(item["starName"], "爱\xEF\xBF\xBD");
                }
    }
    EXPECT_NE(server.log().find("not UTF-8; sent repaired"), std::string::npos) << server.log();
    // A uid that is not UTF-8 is refused, without any library's text.
    const testing::Reply bad = testing::Get(server.port(), "/star/getStar?uid=%FF");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(nlohmann::json::parse(bad.body)["code"], 1);
}

// The other users' part is bounded; with 40 001 stars the reply stays far below the module's 4 MiB.
TEST(ServerReplies, OtherUsersStarsAreBoundedAndTheUsersOwnComeWhole) {
    const std::string db = (Scratch("bounded") / "stars.db").string();
    ASSERT_EQ(RunServer(AddArgs(db, {"--uid", "me", "--name", "mine", "--ra", "1", "--dec", "0", "--mag", "1"})).status, 0);
    {
        StoreStatus status;
        auto store = OpenStore(db, 1, status);
        ASSERT_TRUE(store) << status.why;
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(h,
                     "INSERT INTO users(uid) VALUES('crowd');"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)"
                     " INSERT INTO stars(uid, name, ra, dec, mag, description)"
                     " SELECT 'crowd', 'star ' || i, 1, 2, 3, printf('%.100c', 'd') FROM n",
                     nullptr, nullptr, nullptr);
        ASSERT_EQ(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    ASSERT_EQ(RunServer(AddArgs(db, {"--uid", "me", "--name", "mine 2", "--ra", "1", "--dec", "0", "--mag", "1"})).status,
              0);
    ServeProcess server({"--db", db});
    ASSERT_TRUE(server.running());
    const testing::Reply r = testing::Get(server.port(), "/star/getStar?uid=me");
    ASSERT_EQ(r.status, 200);
    EXPECT_LT(r.body.size(), 1u << 20);
    const auto doc = nlohmann::json::parse(r.body);
    EXPECT_EQ(doc["data"]["userStar"].size(), 2u);
    ASSERT_EQ(doc["data"]["allStar"].size(), 1000u);
    EXPECT_EQ(doc["data"]["allStar"].front()["starName"], "star 39001");
    EXPECT_EQ(doc["data"]["allStar"].back()["starName"], "star 40000");
}

TEST(ServerListen, ASecondServerOnAPortInUseCannotListen) {
    const std::string db = (Scratch("port") / "stars.db").string();
    ServeProcess first({"--db", db});
    ASSERT_TRUE(first.running());
    const CommandResult second =
        RunServer({"serve", "--db", (Scratch("port2") / "other.db").string(), "--port", std::to_string(first.port())});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;
    EXPECT_EQ(second.out.find("listening"), std::string::npos);
    EXPECT_EQ(testing::Get(first.port(), "/health").status, 200);
}

TEST(ServerListen, AnIpv6HostIsPrintedInBrackets) {
    const std::string db = (Scratch("v6") / "stars.db").string();
    ServeProcess server({"--db", db, "--host", "::1"});
    if (!server.running()) GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_EQ(server.firstLine(), "listening on http://[::1]:" + std::to_string(server.port()));
}

}  // namespace
}  // namespace skymap_server
