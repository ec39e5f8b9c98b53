// HTTP/1.1 requests and replies as the server's front reads and writes them: a request head
// parsed from the bytes received so far (nothing is read past a limit), query values, UTF-8
// checks, and a reply turned into bytes. Pure functions over strings, so they can be fuzzed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skymap_server {

struct HttpRequest {
    std::string method;  // "GET"
    std::string path;    // percent-decoded, without the query: "/star/getStar"
    std::string query;   // as sent, after '?': "uid=u%201"
    int minorVersion = 1;               // HTTP/1.minorVersion
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::size_t contentLength = 0;      // the body that follows the head
    bool keepAlive = true;

    const std::string* Header(std::string_view lowerName) const;
};

struct HttpLimits {
    std::size_t maxHeadBytes = 16 * 1024;  // request line and headers
    std::size_t maxBodyBytes = 64 * 1024;  // no route takes a body; a small one is read and dropped
    std::size_t maxHeaders = 100;
};

enum class HeadState { Incomplete, Done, Error };

struct HeadResult {
    HeadState state = HeadState::Incomplete;
    std::size_t headBytes = 0;  // Done: where the body starts
    int status = 0;             // Error: the status to answer with (400, 413, 431, 501, 505)
    const char* why = "";       // Error: for the log
};

// Reads a request head from the start of `data` (the bytes received on a connection so far).
// Incomplete while the head has not ended and is still within the limit.
HeadResult ParseHead(std::string_view data, const HttpLimits& limits, HttpRequest& out);

// The value of `key` in a query string ("a=1&uid=x%20y"), '+' and %XX decoded; nullopt when the
// key is absent. `ok` turns false on a broken %-escape.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key, bool& ok);

// Percent-decoding; false on a broken escape. '+' is a space only where plusIsSpace.
bool PercentDecode(std::string_view in, bool plusIsSpace, std::string& out);

// UTF-8 as RFC 3629 allows it (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The text with every invalid sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view text);

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
};

const char* StatusText(int status);
// Status line, headers and (unless headOnly) the body.
std::string Serialize(const HttpResponse& response, bool keepAlive, bool headOnly);

}  // namespace skymap_server
