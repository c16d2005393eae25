// The geometry trace writer: one valid JSON object per line, the envelope
// first, event indices counting across frames, and nothing written or
// counted outside traced frames.
#include "geometry_trace.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;  // keeps the key order of the line

// Writes geometry traces into a folder of the test's own, then parses the file back line by line
// and checks keys, values and order. The trace is one process-wide state behind free functions: a
// file has to be open and a frame begun before events count. Each test that reads the file closes
// the trace first, so that all its lines are there to read.
class GeometryTrace : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vx_trace_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        path = (dir / "captures" / "geometry-t.jsonl").string();
    }
    // Closes the trace before deleting its folder. This also covers a test that an ASSERT ended
    // early, which would otherwise leave the trace open for the next one.
    void TearDown() override {
        trace_geometry_close();
        std::filesystem::remove_all(dir);
    }
    // Parses with exceptions off, so a broken line comes back as a discarded value. It is reported
    // with its text and still kept, so the indices of later lines do not shift.
    std::vector<Json> lines() {
        std::ifstream in(path);
        std::vector<Json> out;
        std::string line;
        while (std::getline(in, line)) {
            out.push_back(Json::parse(line, nullptr, false));
            EXPECT_FALSE(out.back().is_discarded()) << line;
        }
        return out;
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(GeometryTrace, EventsOfTracedFramesAreLinesWithTheEnvelopeFirst) {
    EXPECT_FALSE(trace_geometry_active());
    trace_geometry_frame_begin(1);  // no file: stays off
    EXPECT_FALSE(trace_geometry_active());
    ASSERT_TRUE(trace_geometry_open(path));  // creates the folder
    EXPECT_FALSE(trace_geometry_active());

    trace_geometry_frame_begin(7);
    EXPECT_TRUE(trace_geometry_active());
    Trace_Event("rect").number("x", 1.5).color("color", 0x80FF0000u).finish();
    Trace_Event("text").string("text", "a\"b\n\xE2\x94").begin_object("clip").number("left", -2).end_object()
        .boolean("last", true).finish();
    trace_geometry_frame_end();
    EXPECT_FALSE(trace_geometry_active());
    trace_geometry_frame_begin(9);
    Trace_Event("frame_summary").null("store").handle("h", 5, 2).handle("none", 5, 0).finish();
    trace_geometry_frame_end();
    EXPECT_EQ(trace_geometry_event_count(), 3u);
    trace_geometry_close();

    const auto ev = lines();
    ASSERT_EQ(ev.size(), 3u);
    const char* types[] = {"rect", "text", "frame_summary"};
    const int frames[] = {7, 7, 9};
    for (int i = 0; i < 3; ++i) {
        auto it = ev[i].items().begin();
        EXPECT_EQ(it.key(), "trace");
        EXPECT_EQ(it.value(), "geometry");
        EXPECT_EQ((++it).key(), "type");
        EXPECT_EQ(it.value(), types[i]);
        EXPECT_EQ((++it).key(), "frame");
        EXPECT_EQ(it.value(), frames[i]);
        EXPECT_EQ((++it).key(), "event_index");
        EXPECT_EQ(it.value(), i);
    }
    EXPECT_EQ(ev[0]["x"], 1.5);
    // The colour's lowest byte is red and its highest is alpha: 0x80FF0000 gives r 0x00, g 0x00, b
    // 0xFF = 255 and a 0x80 = 128.
    EXPECT_EQ(ev[0]["color"], (Json{{"r", 0}, {"g", 0}, {"b", 255}, {"a", 128}}));
    // A text cut inside a character still gives valid JSON.
    EXPECT_EQ(ev[1]["text"], "a\"b\n\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ev[1]["clip"]["left"], -2);
    EXPECT_EQ(ev[1]["last"], true);
    EXPECT_TRUE(ev[2]["store"].is_null());
    // The second number fills the upper 32 bits: 2 * 4294967296 + 5 = 8589934597. With 0 there, as
    // in "none", the handle counts as not valid.
    EXPECT_EQ(ev[2]["h"], (Json{{"value", 8589934597ll}, {"valid", true}}));
    EXPECT_EQ(ev[2]["none"]["valid"], false);
}

TEST_F(GeometryTrace, ShortTextsKeepNinetySixBytes) {
    ASSERT_TRUE(trace_geometry_open(path));
    trace_geometry_frame_begin(0);
    // Exactly 96 bytes is not a cut, so the flag is false; the 97th byte of the next text is
    // dropped and sets it. The flag is written in both cases, under the key given last.
    Trace_Event("a").short_text("text", std::string(96, 'x'), "text_truncated").finish();
    Trace_Event("b").short_text("text", std::string(97, 'y'), "text_truncated").finish();
    trace_geometry_frame_end();
    trace_geometry_close();
    const auto ev = lines();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0]["text"], std::string(96, 'x'));
    EXPECT_EQ(ev[0]["text_truncated"], false);
    EXPECT_EQ(ev[1]["text"], std::string(96, 'y'));
    EXPECT_EQ(ev[1]["text_truncated"], true);
}

TEST_F(GeometryTrace, AFileThatCannotBeOpenedLeavesTracingOff) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "plain") << "x";
    // "plain" is a regular file, so no folder can be made in its place and the open fails whatever
    // rights the user has.
    EXPECT_FALSE(trace_geometry_open((dir / "plain" / "geometry-t.jsonl").string()));
    trace_geometry_frame_begin(0);
    EXPECT_FALSE(trace_geometry_active());
}

}  // namespace
