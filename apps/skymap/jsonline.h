// One JSON object on one line, keys in the order they are added, UTF-8 unescaped. Doubles
// print with 17 significant digits and singles with 9, so every number round-trips.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace skymap::app {

class JsonLine {
public:
    JsonLine& Str(std::string_view key, std::string_view value) {
        Key(key);
        AppendJsonString(out_, value);
        return *this;
    }
    JsonLine& Double(std::string_view key, double v) { return Raw(key, Num17(v)); }
    JsonLine& Float(std::string_view key, float v) { return Raw(key, Num9(v)); }
    JsonLine& Int(std::string_view key, long long v) { return Raw(key, std::to_string(v)); }
    JsonLine& Bool(std::string_view key, bool v) { return Raw(key, v ? "true" : "false"); }
    JsonLine& Raw(std::string_view key, std::string_view json) {
        Key(key);
        out_ += json;
        return *this;
    }
    std::string Done() const { return out_ + "}"; }

    static std::string Num17(double v) { return Fmt("%.17g", v); }
    static std::string Num9(float v) { return Fmt("%.9g", static_cast<double>(v)); }
    static std::string FloatArray(const float* v, int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += (i ? "," : "") + Num9(v[i]);
        return s + "]";
    }
    static std::string StringArray(const std::vector<std::string>& items) {
        std::string s = "[";
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) s += ",";
            AppendJsonString(s, items[i]);
        }
        return s + "]";
    }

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
