/*
 * Checks that log lines reach the innermost active capture alone, and that the CustomDebug calls
 * write nothing until their switch is on.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"

using namespace skymap;

TEST(Log, CaptureCollectsAndRestores) {
    LogCapture outer;
    {
        // Takes over from outer until the closing brace, so the error is not passed on and outer
        // ends up with just the warning.
        LogCapture inner;
        Log::Error("inner failure");
        EXPECT_TRUE(inner.Contains(LogLevel::Error, "inner"));
    }
    Log::Warning("outer note");
    EXPECT_FALSE(outer.Contains("inner"));
    ASSERT_EQ(outer.lines().size(), 1u);
    EXPECT_EQ(outer.lines()[0].level, LogLevel::Warning);
}

TEST(Log, CustomDebugWritesOnlyWhenSwitchedOn) {
    LogCapture cap;
    CustomDebug::enableLogging = false;
    CustomDebug::Log("hidden");
    CustomDebug::LogError("hidden");
    CustomDebug::LogWarningFormat("hidden {0}", 1);
    EXPECT_TRUE(cap.lines().empty());

    CustomDebug::enableLogging = true;
    CustomDebug::Log("shown");
    CustomDebug::LogError("broken");
    CustomDebug::LogWarningFormat("star {0} of {0}", 42);
    // The flag is static and would otherwise stay on for later tests.
    CustomDebug::enableLogging = false;
    ASSERT_EQ(cap.lines().size(), 3u);
    EXPECT_EQ(cap.lines()[0].level, LogLevel::Info);
    EXPECT_EQ(cap.lines()[1].level, LogLevel::Error);
    EXPECT_EQ(cap.lines()[2].level, LogLevel::Warning);
    EXPECT_EQ(cap.lines()[2].text, "star 42 of 42");
}
