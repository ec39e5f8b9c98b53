#include "http.h"

#include <algorithm>
#include <cstdint>

namespace skymap_server {
namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
        case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Comma-separated tokens of a header value contain `token` (case-insensitive).
bool HasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const size_t comma = value.find(',');
        if (Lower(Trim(value.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

HeadResult Fail(int status, const char* why) {
    HeadResult r;
    r.state = HeadState::Error;
    r.status = status;
    r.why = why;
    return r;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence at the start of s, or 0.
size_t Utf8Sequence(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;  // nothing past U+10FFFF
    else return 0;
    if (s.size() < n) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return n;
}

}  // namespace

const std::string* HttpRequest::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return &value;
    return nullptr;
}

HeadResult ParseHead(std::string_view data, const HttpLimits& limits, HttpRequest& out) {
    // The head ends at the first empty line (CRLF CRLF; a bare LF is taken as a line end too),
    // within the limit.
    const std::string_view window = data.substr(0, std::min(data.size(), limits.maxHeadBytes));
    size_t end = std::string_view::npos, bodyStart = 0;
    for (size_t i = window.find('\n'); i != std::string_view::npos; i = window.find('\n', i + 1)) {
        if (i + 1 < window.size() && window[i + 1] == '\n') {
            end = i, bodyStart = i + 2;
            break;
        }
        if (i + 2 < window.size() && window[i + 1] == '\r' && window[i + 2] == '\n') {
            end = i, bodyStart = i + 3;
            break;
        }
    }
    if (end == std::string_view::npos)
        return data.size() >= limits.maxHeadBytes ? Fail(431, "request head too large") : HeadResult{};
    out = HttpRequest{};
    std::string_view head = data.substr(0, end);
    auto nextLine = [&head]() {
        const size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };

    // Request line: METHOD SP TARGET SP HTTP/1.x
    std::string_view line = nextLine();
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == 0 || sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return Fail(400, "malformed request line");
    const std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                           version = line.substr(sp2 + 1);
    for (char c : method)
        if (!IsTokenChar(static_cast<unsigned char>(c))) return Fail(400, "malformed method");
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' || version[5] < '0' ||
        version[5] > '9' || version[7] < '0' || version[7] > '9')
        return Fail(400, "malformed version");
    if (version[5] != '1') return Fail(505, "unsupported HTTP version");
    out.method = std::string(method);
    out.minorVersion = version[7] - '0';
    if (target.empty() || target[0] != '/') return Fail(400, "target is not a path");
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return Fail(400, "control character in target");
    const size_t q = target.find('?');
    if (!PercentDecode(target.substr(0, q), false, out.path)) return Fail(400, "broken escape in path");
    if (q != std::string_view::npos) out.query = std::string(target.substr(q + 1));

    // Header fields.
    bool sawLength = false;
    while (!head.empty()) {
        line = nextLine();
        if (line.empty()) continue;
        if (line[0] == ' ' || line[0] == '\t') return Fail(400, "folded header line");
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return Fail(400, "header without a name");
        for (char c : line.substr(0, colon))
            if (!IsTokenChar(static_cast<unsigned char>(c))) return Fail(400, "malformed header name");
        const std::string_view value = Trim(line.substr(colon + 1));
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return Fail(400, "control character in header");
        if (out.headers.size() >= limits.maxHeaders) return Fail(431, "too many headers");
        out.headers.emplace_back(Lower(line.substr(0, colon)), std::string(value));
        const std::string& name = out.headers.back().first;
        if (name == "content-length") {
            if (value.empty() || value.size() > 18) return value.empty() ? Fail(400, "bad Content-Length")
                                                                         : Fail(413, "body too large");
            std::size_t n = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return Fail(400, "bad Content-Length");
                n = n * 10 + std::size_t(c - '0');
            }
            if (sawLength && n != out.contentLength) return Fail(400, "conflicting Content-Length");
            sawLength = true;
            out.contentLength = n;
        } else if (name == "transfer-encoding") {
            return Fail(501, "transfer codings are not accepted");
        }
    }
    int hosts = 0;
    for (const auto& h : out.headers) hosts += h.first == "host";
    if (hosts > 1 || (out.minorVersion >= 1 && hosts == 0)) return Fail(400, "Host header missing or repeated");
    if (out.contentLength > limits.maxBodyBytes) return Fail(413, "body too large");
    const std::string* connection = out.Header("connection");
    out.keepAlive = out.minorVersion >= 1 ? !(connection && HasToken(*connection, "close"))
                                          : (connection && HasToken(*connection, "keep-alive"));
    HeadResult r;
    r.state = HeadState::Done;
    r.headBytes = bodyStart;
    return r;
}

bool PercentDecode(std::string_view in, bool plusIsSpace, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return true;
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view key, bool& ok) {
    ok = true;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        std::string name;
        if (!PercentDecode(pair.substr(0, eq), true, name)) {
            ok = false;
            return std::nullopt;
        }
        if (name == key) {
            std::string value;
            if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), true, value)) {
                ok = false;
                return std::nullopt;
            }
            return value;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const size_t n = Utf8Sequence(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

std::string RepairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t n = Utf8Sequence(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

const char* StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Content Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

std::string Serialize(const HttpResponse& response, bool keepAlive, bool headOnly) {
    std::string out;
    out.reserve(160 + (headOnly ? 0 : response.body.size()));
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    out += StatusText(response.status);
    out += "\r\nContent-Type: ";
    out += response.contentType;
    out += "\r\nContent-Length: ";
    out += std::to_string(response.body.size());
    for (const auto& [name, value] : response.extraHeaders) {
        out += "\r\n";
        out += name;
        out += ": ";
        out += value;
    }
    out += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    if (!headOnly) out += response.body;
    return out;
}

}  // namespace skymap_server
