// One JSON object on one line, keys in the order they are added, UTF-8 unescaped. Singles print
// with 9 significant digits, so every number round-trips.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/services/host.h"

namespace skymap::app {

class JsonLine {
public:
    JsonLine& Str(std::string_view key, std::string_view value) {
        Key(key);
        AppendJsonString(out_, value);
        return *this;
    }
    JsonLine& Float(std::string_view key, float v) { return Raw(key, Num9(v)); }
    JsonLine& Int(std::string_view key, long long v) { return Raw(key, std::to_string(v)); }
    JsonLine& Bool(std::string_view key, bool v) { return Raw(key, v ? "true" : "false"); }
    JsonLine& Raw(std::string_view key, std::string_view json) {
        Key(key);
        out_ += json;
        return *this;
    }
    std::string Done() const { return out_ + "}"; }
    // The fields alone, without the braces (to join with other fields).
    std::string Fields() const { return out_.substr(1); }

    static std::string Num9(float v) { return Fmt("%.9g", static_cast<double>(v)); }

private:
    static std::string Fmt(const char* f, double v) {
        if (v != v) return "null";  // JSON has no NaN
        char buf[40];
        std::snprintf(buf, sizeof buf, f, v);
        return buf;
    }
    void Key(std::string_view key) {
        out_ += first_ ? "" : ",";
        first_ = false;
        AppendJsonString(out_, key);
        out_ += ":";
    }
    std::string out_ = "{";
    bool first_ = true;
};

}  // namespace skymap::app
