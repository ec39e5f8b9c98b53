// The request reader: what a head must hold to be taken, what is refused and with which status,
// and that it never asks for more than its limits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http.h"
#include "server.h"
#include "store.h"

namespace skymap_server {
namespace {

struct HeadCase {
    const char* name;
    std::string bytes;
    HeadState state;
    int status;  // for an error
};

const std::string kGet = "GET /star/getStar?uid=a HTTP/1.1\r\nHost: x\r\n";

const HeadCase kHeads[] = {
    {"whole head", kGet + "\r\n", HeadState::Done, 0},
    {"bare line ends", "GET / HTTP/1.1\nHost: x\n\n", HeadState::Done, 0},
    {"head not ended", kGet, HeadState::Incomplete, 0},
    {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", HeadState::Error, 400},
    {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", HeadState::Done, 0},
    {"two Hosts", kGet + "Host: y\r\n\r\n", HeadState::Error, 400},
    {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", HeadState::Error, 505},
    {"no version", "GET /\r\nHost: x\r\n\r\n", HeadState::Error, 400},
    {"absolute target", "GET http://x/ HTTP/1.1\r\nHost: x\r\n\r\n", HeadState::Error, 400},
    {"header without colon", kGet + "Oops\r\n\r\n", HeadState::Error, 400},
    {"folded header", kGet + "X: a\r\n b\r\n\r\n", HeadState::Error, 400},
    {"body within the limit", kGet + "Content-Length: 65536\r\n\r\n", HeadState::Done, 0},
    {"body past the limit", kGet + "Content-Length: 65537\r\n\r\n", HeadState::Error, 413},
    {"100 MB body", kGet + "Content-Length: 104857600\r\n\r\n", HeadState::Error, 413},
    {"huge length", kGet + "Content-Length: 99999999999999999999999\r\n\r\n", HeadState::Error, 413},
    {"signed length", kGet + "Content-Length: -1\r\n\r\n", HeadState::Error, 400},
    {"two lengths", kGet + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", HeadState::Error, 400},
    {"chunked", kGet + "Transfer-Encoding: chunked\r\n\r\n", HeadState::Error, 501},
    {"head past the limit", kGet + "X: " + std::string(20000, 'a') + "\r\n\r\n", HeadState::Error, 431},
    {"endless head", kGet + "X: " + std::string(20000, 'a'), HeadState::Error, 431},
    {"broken escape in path", "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", HeadState::Error, 400},
    {"control byte in target", std::string("GET /a\x01 HTTP/1.1\r\nHost: x\r\n\r\n"), HeadState::Error, 400},
};

TEST(HttpHead, TakenOrRefusedWithTheRightStatus) {
    for (const HeadCase& c : kHeads) {
        SCOPED_TRACE(c.name);
        HttpRequest req;
        const HeadResult r = ParseHead(c.bytes, HttpLimits{}, req);
        EXPECT_EQ(r.state, c.state);
        if (c.state == HeadState::Error) {
            EXPECT_EQ(r.status, c.status);
        }
        if (c.state == HeadState::Done) {
            EXPECT_EQ(r.headBytes, c.bytes.size());
        }
    }
}

TEST(HttpHead, FieldsKeepAliveAndTheBodyAfterTheHead) {
    HttpRequest req;
    const std::string head = "GET /star/get%53tar?uid=u%201+x&b=2 HTTP/1.1\r\nHOST: x\r\nConnection: Close\r\n"
                             "Content-Length: 3\r\n\r\n";
    const HeadResult r = ParseHead(head + "abcGET", HttpLimits{}, req);
    ASSERT_EQ(r.state, HeadState::Done);
    EXPECT_EQ(r.headBytes, head.size());
    EXPECT_EQ(req.path, "/star/getStar");
    EXPECT_EQ(req.query, "uid=u%201+x&b=2");
    EXPECT_EQ(req.contentLength, 3u);
    EXPECT_FALSE(req.keepAlive);
    ASSERT_NE(req.Header("host"), nullptr);

    // Keep-alive by version unless the client says otherwise.
    const std::pair<std::string, bool> versions[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: upgrade, close\r\n\r\n", false},
    };
    for (const auto& [bytes, keep] : versions) {
        SCOPED_TRACE(bytes);
        ASSERT_EQ(ParseHead(bytes, HttpLimits{}, req).state, HeadState::Done);
        EXPECT_EQ(req.keepAlive, keep);
    }
}

TEST(HttpQuery, ValuesAreDecodedAndBrokenEscapesReported) {
    bool ok;
    EXPECT_EQ(QueryValue("a=1&uid=u%201+x%26y", "uid", ok), "u 1 x&y");
    EXPECT_TRUE(ok);
    EXPECT_EQ(QueryValue("uid=", "uid", ok), "");
    EXPECT_EQ(QueryValue("uid", "uid", ok), "");
    EXPECT_EQ(QueryValue("uidx=1", "uid", ok), std::nullopt);
    EXPECT_EQ(QueryValue("uid=%E5%AE%89", "uid", ok), "安");
    EXPECT_EQ(QueryValue("uid=%e", "uid", ok), std::nullopt);
    EXPECT_FALSE(ok);
}

TEST(Utf8, ValidityAndRepair) {
    const std::pair<std::string, bool> texts[] = {
        {"爱丽丝之星", true},
        {"plain", true},
        {"\xF0\x9F\x8C\x9F", true},        // U+1F31F
        {"\xC3\x28", false},                // broken pair
        {"\xC0\xAF", false},                // overlong "/"
        {"\xED\xA0\x80", false},            // a surrogate
        {"\xF4\x90\x80\x80", false},        // past U+10FFFF
        {"\xE7\x88", false},                // cut short
        {"\xFF", false},
    };
    for (const auto& [text, valid] : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsValidUtf8(text), valid);
        EXPECT_TRUE(IsValidUtf8(RepairUtf8(text)));
        if (valid) {
            EXPECT_EQ(RepairUtf8(text), text);
        }
    }
    EXPECT_EQ(RepairUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

// A store that answers with fixed rows.
class FixedStore final : public Store {
public:
    std::vector<StarRow> mine, rest;
    StoreStatus AddStar(const StarInput&) override { return {}; }
    StoreStatus Stars(const std::string&, std::size_t, std::vector<StarRow>& m, std::vector<StarRow>& r) override {
        m = mine;
        r = rest;
        return {};
    }
    StoreStatus StarmapSwitch(std::string& v) override {
        v = "1";
        return {};
    }
    StoreStatus SetStarmapSwitch(const std::string&) override { return {}; }
    StoreStatus Ping() override { return StoreStatus::Error(StoreStatus::Unavailable, "secret host detail"); }
};

// The document is written by hand: any text and number must read back exactly through a JSON
// library, a text that is not UTF-8 repaired and logged.
TEST(StarDocument, TextsAndNumbersReadBackExactly) {
    FixedStore store;
    const std::string tricky = "q\"b\\s/\n\t\x01\x1f\x7f 星";
    store.mine = {{1, tricky, "给\"她\"", "Ori", 5.59, -5.39, 2.4}};
    store.rest = {{2, "bad \xFF", "", "", 23.999999999999996, 90, -26.74}, {3, "tiny", "", "", 1e-300, 0, 30}};
    std::vector<std::string> logged;
    bool ok = false;
    const std::string text =
        StarDocument("u", store, RouteSettings{}, [&](const std::string& line) { logged.push_back(line); }, ok);
    ASSERT_TRUE(ok);
    const auto doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["code"], 0);
    const auto& me = doc["data"]["userStar"][0];
    EXPECT_EQ(me["starName"], tricky);
    EXPECT_EQ(me["starDesc"], "给\"她\"");
    EXPECT_EQ(me["constellation"], "Ori");
    EXPECT_EQ(me["ra"].get<double>(), 5.59);
    EXPECT_EQ(me["dec"].get<double>(), -5.39);
    EXPECT_EQ(me["mag"].get<double>(), 2.4);
    const auto& others = doc["data"]["allStar"];
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0]["starName"], "bad \xEF\xBF\xBD");
    EXPECT_EQ(others[0]["ra"].get<double>(), 23.999999999999996);
    EXPECT_EQ(others[0]["mag"].get<double>(), -26.74);
    EXPECT_EQ(others[1]["ra"].get<double>(), 1e-300);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("star 2 "), std::string::npos);
}

TEST(StarDocument, RoutesAnswerWithoutInnerTexts) {
    FixedStore store;
    HttpRequest req;
    req.method = "GET";
    req.path = "/health";
    const HttpResponse health = Respond(req, store, RouteSettings{}, nullptr);
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.body.find("secret"), std::string::npos);
    req.path = "/star/getStar";
    EXPECT_EQ(nlohmann::json::parse(Respond(req, store, RouteSettings{}, nullptr).body)["code"], 1);  // no uid
    req.query = "uid=%zz";
    EXPECT_EQ(Respond(req, store, RouteSettings{}, nullptr).status, 400);
    req.method = "DELETE";
    EXPECT_EQ(Respond(req, store, RouteSettings{}, nullptr).status, 405);
}

}  // namespace
}  // namespace skymap_server
