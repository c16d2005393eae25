/*
 * Checks the logger by swapping its output for an in-memory list and reading back what gets
 * through. The fixture installs the sink before each test, and the tests then log through the
 * macros and inspect the stored level and text. Sink, minimum level and module list outlive a
 * test, so teardown sets all three again.
 */
#include "log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Captured {
    std::vector<std::pair<Log_Level, std::string>> lines;
};

void capture(Log_Level level, std::string_view line, void* user) {
    // The view is copied into an owned string, so the stored line does not depend on the logger's
    // buffer.
    static_cast<Captured*>(user)->lines.emplace_back(level, std::string(line));
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { log_set_sink(capture, &captured); }
    void TearDown() override {
        // The sink holds a pointer into this fixture, so it must be detached before the fixture
        // dies.
        log_set_sink(nullptr, nullptr);
        log_set_min_level(Log_Level::Info);
        log_set_modules("");
    }
    Captured captured;
};

TEST_F(LogTest, LinesCarryLevelTagDateAndPosition) {
    log_set_min_level(Log_Level::Debug);
    VX_LOG_WARN("Found device: %s %d", "lavapipe", 7);
    ASSERT_EQ(captured.lines.size(), 1u);
    const std::string& line = captured.lines[0].second;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(line.rfind("[WARN ] 20", 0), 0u) << line;
    EXPECT_NE(line.find("log_test.cpp:"), std::string::npos) << line;
    EXPECT_NE(line.find("Found device: lavapipe 7"), std::string::npos) << line;
}

TEST_F(LogTest, LevelFilterDropsLowerLevels) {
    log_set_min_level(Log_Level::Error);
    VX_LOG_DEBUG("d");
    VX_LOG_INFO("i");
    VX_LOG_WARN("w");
    VX_LOG_ERROR("e");
    VX_LOG_FATAL("f");
    // The threshold is inclusive: Error itself passes.
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_EQ(captured.lines[0].first, Log_Level::Error);
    EXPECT_EQ(captured.lines[1].first, Log_Level::Fatal);
}

TEST_F(LogTest, ModuleListIsTrimmedAndCaseBlind) {
    log_set_modules(" Render , VXUI,other");
    EXPECT_TRUE(log_module_enabled("render"));
    EXPECT_TRUE(log_module_enabled("vxui"));
    EXPECT_TRUE(log_module_enabled("other"));
    EXPECT_FALSE(log_module_enabled("grid"));

    VX_TRACE("grid", "hidden");
    VX_TRACE("render", "shown");
    ASSERT_EQ(captured.lines.size(), 1u);
    EXPECT_NE(captured.lines[0].second.find("shown"), std::string::npos);

    log_set_modules("");
    EXPECT_FALSE(log_module_enabled("render"));
}

}  // namespace
