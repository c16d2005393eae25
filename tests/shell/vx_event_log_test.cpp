// Recording input to a log, reading a log back and feeding it to the
// application's dispatch. Logs are outside input: bad documents fail with a
// message, bad numbers become 0, unknown types are skipped, and mutated
// logs never crash the reader.
#include "vx_app_events.h"
#include "vx_dev_app.h"
#include "vx_event_log.h"
#include "vx_frame_loop.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using Json = nlohmann::json;

// Input events are followed through their whole round trip: appended to a recorder, serialized to
// JSON, parsed into playback events and fed back to the application's dispatch. Small helpers
// build SDL events, and parse_ok and parse_one turn text into playback events. The EventLog tests
// work on strings in memory and cover both faithful replay and damaged input. The Playback tests
// use real files in a temporary folder and drive the player by setting the frame counter, which
// decides when an event is due. A recorder attached during playback sees the replayed events
// again, because both share one dispatch.
SDL_Event mouse(uint32_t type, int x, int y, uint8_t button = 0, uint8_t clicks = 0) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union, so just the member that fits the type is filled. For a motion the
    // button and clicks arguments are ignored.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.clicks = clicks;
    }
    return e;
}

SDL_Event key(uint32_t type, int32_t sym, int32_t scancode, uint16_t mod, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text_event(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event was zeroed and the copy leaves out the last byte, so the text stays terminated.
    // The cut is made by bytes, so callers should pass at most 31.
    std::strncpy(e.text.text, s, sizeof e.text.text - 1);
    return e;
}

// A failed parse is reported with its message and the text, but doesn't stop the test. Callers
// therefore check the size before they index the result.
std::vector<VXUI_Playback_Event> parse_ok(const std::string& text) {
    std::vector<VXUI_Playback_Event> out;
    std::string error;
    EXPECT_TRUE(vxui_event_log_parse(text, &out, &error)) << error << "\n" << text;
    return out;
}

// A log of one event object.
std::vector<VXUI_Playback_Event> parse_one(const std::string& event_object) {
    return parse_ok(R"({"events": [)" + event_object + "]}");
}

TEST(EventLog, RecordedSessionSurvivesTheFileAndReplaysAsTheSameEvents) {
    VXUI_Event_Recorder r;
    r.enabled = true;
    // Nanoseconds, with an extra half second. The log stores whole seconds, so 1'700'000'000.5
    // must come out as 1'700'000'000, cut and not rounded up.
    r.start_time = 1'700'000'000'500'000'000;
    const int64_t t = r.start_time;
    // The arguments after the event are the frame, the current time in nanoseconds and the
    // modifiers. 1'500'000 ns after the start becomes 1.5 ms in the log.
    vxui_event_recorder_append(&r, mouse(SDL_MOUSEMOTION, 12, 34), 1, t + 1'500'000, KMOD_RSHIFT | KMOD_NUM);
    vxui_event_recorder_append(&r, mouse(SDL_MOUSEBUTTONDOWN, 12, 34, SDL_BUTTON_LEFT, 2), 1, t, 0);
    vxui_event_recorder_append(&r, mouse(SDL_MOUSEBUTTONUP, 12, 34, SDL_BUTTON_LEFT, 2), 2, t, 0);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseX = 0.5f;
    wheel.wheel.preciseY = -2.0f;
    vxui_event_recorder_append(&r, wheel, 3, t, KMOD_LCTRL);
    // Key events carry their modifiers in keysym.mod, so the last argument is 0 here and the log
    // still shows Ctrl (2).
    vxui_event_recorder_append(&r, key(SDL_KEYDOWN, SDLK_s, SDL_SCANCODE_S, KMOD_RCTRL, true), 120, t, 0);
    vxui_event_recorder_append(&r, key(SDL_KEYUP, SDLK_s, SDL_SCANCODE_S, KMOD_RCTRL, true), 120, t, 0);
    // A two-byte character, a quote and a backslash: the last two need escaping in JSON, and all
    // must come back byte for byte.
    vxui_event_recorder_append(&r, text_event("h\xC3\xA9\"\\"), 121, t, 0);
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_RESIZED;
    resized.window.data1 = 800;
    resized.window.data2 = 600;
    vxui_event_recorder_append(&r, resized, 122, t, 0);
    SDL_Event other{};
    other.type = SDL_FINGERDOWN;  // not a recorded type
    vxui_event_recorder_append(&r, other, 122, t, 0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    vxui_event_recorder_append(&r, quit, 130, t, 0);
    // Ten events were appended. The finger event is dropped without a trace, so the indices after
    // it close up and the quit is number 8.
    ASSERT_EQ(r.events.size(), 9u);

    const std::string text = vxui_event_log_serialize(r);
    const Json doc = Json::parse(text);
    EXPECT_EQ(doc["start_time"], 1'700'000'000);
    EXPECT_EQ(doc["event_count"], 9);
    EXPECT_EQ(doc["events"][0]["modifiers"], 1 | 32);  // either Shift, Num Lock
    EXPECT_EQ(doc["events"][0]["timestamp_ms"], 1.5);
    // This looks at the raw text because the parsed value can't show the number of decimals: 1.5
    // and 1.5000000000000000 are equal once read.
    EXPECT_NE(text.find("\"timestamp_ms\": 1.5000000000000000"), std::string::npos) << text;
    EXPECT_EQ(doc["events"][4]["modifiers"], 2);
    EXPECT_EQ(doc["events"][5]["repeat"], false);  // a release is never a repeat
    EXPECT_EQ(doc["events"][7]["window_event"], "RESIZED");
    EXPECT_EQ(doc["events"][7]["data2"], 600);

    const auto back = parse_ok(text);
    // Everything but the resize comes back, in order.
    ASSERT_EQ(back.size(), 8u);
    const uint32_t types[] = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                              SDL_KEYDOWN,     SDL_KEYUP,           SDL_TEXTINPUT,     SDL_QUIT};
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].sdl_event.type, types[i]) << i;
    EXPECT_EQ(back[0].sdl_event.motion.x, 12);
    EXPECT_EQ(back[0].sdl_event.motion.y, 34);
    // The log has one bit for either Shift, so the right key that was recorded comes back as the
    // left one. Ctrl behaves the same way in the checks below. Code that replays a log can't tell
    // the sides apart.
    EXPECT_EQ(back[0].pointer_modifiers, KMOD_LSHIFT | KMOD_NUM);
    EXPECT_EQ(back[1].sdl_event.button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(back[1].sdl_event.button.clicks, 2);
    // The click count comes back for a press but not for a release, although both were appended
    // with 2.
    EXPECT_EQ(back[2].sdl_event.button.clicks, 0);
    EXPECT_FLOAT_EQ(back[3].sdl_event.wheel.preciseX, 0.5f);
    EXPECT_FLOAT_EQ(back[3].sdl_event.wheel.preciseY, -2.0f);
    // The whole-number wheel field is filled from the precise value, so handlers that read either
    // one see the scroll.
    EXPECT_EQ(back[3].sdl_event.wheel.y, -2);
    EXPECT_EQ(back[3].pointer_modifiers, KMOD_LCTRL);
    EXPECT_EQ(back[4].frame, 120u);
    EXPECT_EQ(back[4].sdl_event.key.keysym.mod, KMOD_LCTRL);
    EXPECT_EQ(back[4].sdl_event.key.keysym.sym, SDLK_s);
    EXPECT_EQ(back[4].sdl_event.key.keysym.scancode, SDL_SCANCODE_S);
    EXPECT_EQ(back[4].sdl_event.key.repeat, 1);
    EXPECT_STREQ(back[6].sdl_event.text.text, "h\xC3\xA9\"\\");
}

// Coordinates accept fractions and are cut toward zero, so 3.9 gives 3. Frame, button and scancode
// need whole numbers that fit: 1.5, 1.0, -1 and 99999 all become 0 and do not wrap or round. The
// largest 64-bit frame is still in range and is kept exactly. A bad field costs its own value, not
// the event, so each case must still yield one event.
TEST(EventLog, FieldsOutsideTheirRangeOrOfTheWrongTypeBecomeZero) {
    struct Case {
        const char* event;
        uint64_t frame;
        int x;
        int button;
        int scancode;
    } cases[] = {
        {R"({"event_type":"MOUSE_BUTTON_DOWN","frame":7,"x":3.9,"button":3})", 7, 3, 3, 0},
        {R"({"event_type":"MOUSE_BUTTON_DOWN","frame":1.5,"x":"3","button":256})", 0, 0, 0, 0},
        {R"({"event_type":"MOUSE_BUTTON_DOWN","frame":-4,"x":1e300,"button":-1})", 0, 0, 0, 0},
        {R"({"event_type":"MOUSE_BUTTON_DOWN","frame":18446744073709551615,"x":-1e30,"button":true})",
         18446744073709551615ull, 0, 0, 0},
        {R"({"event_type":"MOUSE_BUTTON_DOWN","frame":"9","x":null,"button":1.0})", 0, 0, 0, 0},
        {R"({"event_type":"KEY_DOWN","frame":2,"scancode":41})", 2, 0, 0, 41},
        {R"({"event_type":"KEY_DOWN","scancode":99999})", 0, 0, 0, 0},
        {R"({"event_type":"KEY_DOWN","scancode":-1,"keycode":4294967296,"modifiers":-1})", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto out = parse_one(c.event);
        ASSERT_EQ(out.size(), 1u) << c.event;
        const SDL_Event& e = out[0].sdl_event;
        EXPECT_EQ(out[0].frame, c.frame) << c.event;
        // Button and key data overlap in the SDL union, so each branch reads just the fields that
        // belong to the type.
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            EXPECT_EQ(e.button.x, c.x) << c.event;
            EXPECT_EQ(e.button.button, c.button) << c.event;
        } else {
            EXPECT_EQ(e.key.keysym.scancode, c.scancode) << c.event;
            EXPECT_EQ(e.key.keysym.sym, 0) << c.event;
            EXPECT_EQ(e.key.keysym.mod, 0) << c.event;
        }
    }
}

// Unknown names, a missing or numeric event_type, and elements that aren't objects are each passed
// over without failing the parse. The valid entry comes last on purpose: it is reached only if the
// loop goes on after every bad one.
TEST(EventLog, UnknownTypesAndBadElementsAreSkippedOneByOne) {
    const auto out = parse_ok(R"({"events": [
        {"event_type": "WINDOW_RESIZED", "data1": 10, "data2": 20},
        {"event_type": "SOMETHING_ELSE"},
        {"frame": 3},
        {"event_type": 5},
        [1, 2], "QUIT", null,
        {"event_type": "QUIT", "frame": 4}
    ]})");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].sdl_event.type, SDL_QUIT);
    EXPECT_EQ(out[0].frame, 4u);
}

TEST(EventLog, LongTextIsCutAtACharacterBoundaryToFitTheEvent) {
    // 30 ASCII bytes and a 3-byte character: the character would end
    // beyond the 31 bytes an SDL text event holds.
    const std::string s = std::string(30, 'a') + "\xE2\x94\x81";
    // The text is 30 + 3 = 33 bytes. One byte of the last character would still fit, but half a
    // character is invalid UTF-8, so the cut goes back to 30.
    const auto out = parse_one(R"({"event_type":"TEXT_INPUT","text":")" + s + R"("})");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::string(out[0].sdl_event.text.text), std::string(30, 'a'));
    // Text of the wrong type follows the rule for numbers: the event is kept and its text is
    // empty.
    const auto wrong = parse_one(R"({"event_type":"TEXT_INPUT","text":42})");
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_STREQ(wrong[0].sdl_event.text.text, "");
}

// A false result is kept for text that isn't valid JSON. Valid JSON without an events array counts
// as an empty log and succeeds, so a caller can't take true to mean that there is something to
// play.
TEST(EventLog, DocumentsThatAreNotJsonFailAndOtherShapesLoadNothing) {
    std::vector<VXUI_Playback_Event> out;
    std::string error;
    for (const char* bad : {"", "{", "{\"events\": [}", "nul", "{\"events\": [{\"frame\": 01}]}", "\xFF\xFE{}"}) {
        // Cleared in each round, since a message left by the previous case would satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(vxui_event_log_parse(bad, &out, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    for (const char* empty : {"[]", "42", "{}", "{\"events\": {}}", "{\"events\": null}", "{\"events\": []}"})
        EXPECT_TRUE(parse_ok(empty).empty()) << empty;
    // A byte-order mark in front is accepted.
    EXPECT_EQ(parse_ok("\xEF\xBB\xBF{\"events\":[{\"event_type\":\"QUIT\"}]}").size(), 1u);
}

TEST(EventLog, MutatedLogsNeverCrashTheReader) {
    VXUI_Event_Recorder r;
    r.enabled = true;
    vxui_event_recorder_append(&r, mouse(SDL_MOUSEMOTION, 5, 6), 0, 0, 0);
    vxui_event_recorder_append(&r, mouse(SDL_MOUSEBUTTONDOWN, 5, 6, 1, 1), 1, 0, 0);
    vxui_event_recorder_append(&r, key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), 2, 0, 0);
    vxui_event_recorder_append(&r, text_event("A"), 2, 0, 0);
    const std::string base = vxui_event_log_serialize(r);
    // Fragments that random bytes would seldom form: structure characters, numbers too large for a
    // double or a 64-bit integer, an escaped zero, half of a surrogate pair, a lone UTF-8 lead
    // byte, and type names that can turn one event into another.
    const char* tokens[] = {"{", "}", "[", "]", ",", ":", "\"", "-", "1e999", "18446744073709551616", "null",
                            "true", "\\u0000", "\\ud800", "\xC3", "0.5", "\"QUIT\"", "\"TEXT_INPUT\""};
    // A fixed seed gives the same 3000 inputs on each run, so a failure can be repeated.
    std::mt19937 rng(35);
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string s = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Erasing or cutting can leave the string empty, and the modulo below would then divide by
        // zero, so the loop ends early.
        for (int k = 0; k < edits && !s.empty(); ++k) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s.erase(at, 1 + rng() % 8); break;
                case 2: s.insert(at, tokens[rng() % std::size(tokens)]); break;
                default: s.resize(at); break;
            }
        }
        std::vector<VXUI_Playback_Event> out;
        std::string error;
        if (!vxui_event_log_parse(s, &out, &error)) continue;
        ++parsed;
        // Whatever is accepted must be one of the eight types the reader builds, however the names
        // were damaged.
        for (const auto& e : out) {
            const uint32_t t = e.sdl_event.type;
            EXPECT_TRUE(t == SDL_MOUSEMOTION || t == SDL_MOUSEBUTTONDOWN || t == SDL_MOUSEBUTTONUP ||
                        t == SDL_MOUSEWHEEL || t == SDL_KEYDOWN || t == SDL_KEYUP || t == SDL_TEXTINPUT ||
                        t == SDL_QUIT);
            if (t == SDL_TEXTINPUT) {
                // A length below 32 means the terminator lies inside the buffer. strnlen keeps the
                // check itself from reading past the end when it doesn't.
                EXPECT_LT(strnlen(e.sdl_event.text.text, sizeof e.sdl_event.text.text), 32u);
            }
        }
    }
    EXPECT_GT(parsed, 100);  // the mutations reach the converter, not only the parser
    // Deep nesting is refused or skipped, not followed into a stack overflow.
    std::vector<VXUI_Playback_Event> out;
    std::string error;
    // The result is left unchecked because refusing the document and skipping the element are both
    // acceptable. What counts is that the call returns and yields no events.
    vxui_event_log_parse("{\"events\": [" + std::string(200000, '[') + std::string(200000, ']') + "]}", &out, &error);
    EXPECT_TRUE(out.empty());
}

// Each test gets its own application record and a folder that is removed afterwards. The process
// id in the folder name keeps test processes running at the same time apart.
class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vx_event_log_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        app = std::make_unique<VX_Dev_App>();
        // Dispatch ignores input until start-up is done, so without this flag the replayed events
        // would have no effect.
        app->initialized = true;
        app->app.running = true;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of the statement, so the returned path names a
        // finished file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path dir;
    std::unique_ptr<VX_Dev_App> app;
};

TEST_F(Playback, EventsReplayWhenTheirFrameComesAndAreRecordedAgain) {
    const std::string log = write("in.json", R"({"events": [
        {"event_type": "KEY_DOWN", "frame": 0, "scancode": 4, "keycode": 97, "modifiers": 2},
        {"event_type": "TEXT_INPUT", "frame": 2, "text": "x"},
        {"event_type": "MOUSE_WHEEL", "frame": 2, "wheel_y": 1.0},
        {"event_type": "QUIT", "frame": 5}
    ]})");
    ASSERT_TRUE(vxui_event_player_init(app.get(), log));
    // The recorder is started after the player, and what it collects below is exactly what the
    // dispatch received from playback.
    vxui_event_recorder_init(app.get(), (dir / "out.json").string());

    EXPECT_TRUE(vxui_event_player_feed(app.get()));  // frame 0
    EXPECT_EQ(app->event_player.current_index, 1);
    // The frame counter is set by hand here in place of running updates. Frame 1 has nothing due,
    // so the index stays at 1.
    app->event_frame_count = 1;
    EXPECT_TRUE(vxui_event_player_feed(app.get()));
    EXPECT_EQ(app->event_player.current_index, 1);
    // Frame 2 was jumped over, yet its events are still delivered at frame 3: an event is due when
    // its frame is at or before the counter. An exact match would leave them stuck and block
    // everything behind them.
    app->event_frame_count = 3;  // both events of frame 2, in file order
    EXPECT_TRUE(vxui_event_player_feed(app.get()));
    EXPECT_EQ(app->event_player.current_index, 3);
    app->event_frame_count = 5;
    EXPECT_FALSE(vxui_event_player_feed(app.get()));  // the replayed QUIT ends the run
    // Using up the last event doesn't switch the player off.
    EXPECT_TRUE(app->event_player.enabled);

    const auto& rec = app->event_recorder.events;
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_STREQ(rec[0].event_type, "KEY_DOWN");
    EXPECT_EQ(rec[0].modifiers, 2u);  // Ctrl as the dispatch saw it
    EXPECT_EQ(rec[1].text, "x");
    EXPECT_STREQ(rec[2].event_type, "MOUSE_WHEEL");
    EXPECT_EQ(rec[2].wheel_y, 1.0f);
    EXPECT_EQ(rec[3].frame, 5u);

    // Writes the file and switches the recorder off, so the entries must be inspected before this
    // call.
    vxui_event_recording_save_and_free(app.get());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.json").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
    // else may read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    std::ifstream in(dir / "out.json");
    const Json doc = Json::parse(in);
    EXPECT_EQ(doc["event_count"], 4);
    EXPECT_FALSE(app->event_recorder.enabled);
}

TEST_F(Playback, UnreadableOrMalformedFilesLeavePlaybackOffAndEmptyRecordingsWriteNothing) {
    EXPECT_FALSE(vxui_event_player_init(app.get(), (dir / "missing.json").string()));
    // On Linux a folder can be opened for reading and fails at the first read, so checking the
    // open alone would not be enough.
    EXPECT_FALSE(vxui_event_player_init(app.get(), dir.string()));  // a folder
    EXPECT_FALSE(vxui_event_player_init(app.get(), write("bad.json", "{\"events\": [")));
    EXPECT_FALSE(app->event_player.enabled);
    // With playback off, feeding does nothing and returns true, so the main loop can call it on
    // each frame without asking first.
    EXPECT_TRUE(vxui_event_player_feed(app.get()));

    vxui_event_recorder_init(app.get(), (dir / "none.json").string());
    vxui_event_recording_save_and_free(app.get());
    // No events were recorded, so no file appears, not even an empty log.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.json"));

    VXUI_Event_Recorder r;
    r.enabled = true;
    // The parent folder doesn't exist and isn't created by saving. One event is appended so that
    // the failure comes from the path and not from an empty recording.
    r.filename = (dir / "no_such_dir" / "x.json").string();
    vxui_event_recorder_append(&r, text_event("a"), 0, 0, 0);
    EXPECT_FALSE(vxui_event_recorder_save(r));
}

}  // namespace
