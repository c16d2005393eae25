// Input recording and playback of the development program. With
// -event-log every event that reaches the application's dispatch is kept
// in memory and written as one JSON document at clean-up; with
// -event-playback such a document is read at start-up and its events are
// fed into the same dispatch when their frame has come.
//
// A playback file is outside input: a file that is not JSON fails the load
// with a message; numbers out of their field's range become 0, unknown
// event types are skipped, and nothing in the file can crash the program.
#pragma once

#include "sdl3.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VX_Dev_App;

enum class VXUI_Event_Data_Kind : uint8_t { None, Mouse, Key, Text, Window };

// One recorded event; the fields of its data kind are meaningful.
struct VXUI_Recorded_Event {
    uint64_t frame = 0;
    double timestamp_ms = 0;
    const char* event_type = "";  // one of the static names below
    VXUI_Event_Data_Kind kind = VXUI_Event_Data_Kind::None;
    float x = 0, y = 0, wheel_x = 0, wheel_y = 0;
    uint8_t button = 0, clicks = 0;
    uint32_t modifiers = 0;  // bit 0 Shift, 1 Ctrl, 2 Alt, 3 Super, 4 Caps Lock, 5 Num Lock
    int32_t scancode = 0, keycode = 0;
    bool repeat = false;
    std::string text;
    int32_t data1 = 0, data2 = 0;
};

struct VXUI_Event_Recorder {
    bool enabled = false;
    std::string filename;
    std::vector<VXUI_Recorded_Event> events;
    int64_t start_time = 0;  // wall clock, ns since the epoch
};

struct VXUI_Playback_Event {
    uint64_t frame = 0;
    double timestamp_ms = 0;
    SDL_Event sdl_event{};
    // SDL modifier flags in force for a pointer event (pointer events read
    // the keyboard's modifier state, not a field of the event).
    uint16_t pointer_modifiers = 0;
};

struct VXUI_Event_Player {
    bool enabled = false;
    std::vector<VXUI_Playback_Event> events;
    int64_t current_index = 0;
    int64_t start_time = 0;
    uint64_t start_frame = 0;
};

// Playback files above this size are refused before they are read.
constexpr int64_t EVENT_LOG_MAX_BYTES = 256ll << 20;

// ---- Recording ---------------------------------------------------------------------

// Appends `e` when the recorder is on and the event is of a recorded type.
// `now_ns` is the wall clock at arrival; `sdl_mod` SDL's modifier state (for
// pointer events, which carry none).
void vxui_event_recorder_append(VXUI_Event_Recorder* r, const SDL_Event& e, uint64_t frame, int64_t now_ns,
                                uint16_t sdl_mod);

// The log document, pretty-printed.
std::string vxui_event_log_serialize(const VXUI_Event_Recorder& r);

// Writes the document to the recorder's file (created or truncated, 0644).
// An empty recording writes no file and answers true. False with a logged
// message when the file cannot be written.
bool vxui_event_recorder_save(const VXUI_Event_Recorder& r);

// ---- Playback ------------------------------------------------------------------------

// Parses a log document into events in file order. False with `error` set
// when the text is not JSON; a root that is not an object or has no
// "events" array yields true with no events.
bool vxui_event_log_parse(std::string_view text, std::vector<VXUI_Playback_Event>* out, std::string* error);

// Reads and parses `path` into `player`, enabling it. False with a logged
// message when the file cannot be read or parsed.
bool vxui_event_player_load(VXUI_Event_Player* player, const std::string& path, int64_t now_ns);

// The recorded modifier set as SDL flags (left key of each pair) and back.
uint16_t vxui_event_modifiers_to_sdl(uint32_t modifiers);

// ---- The application's recorder and player --------------------------------------------

void vxui_event_recorder_init(VX_Dev_App* app, const std::string& path);
// Appends `e` to the application's recording when it is on.
void vxui_event_recorder_note(VX_Dev_App* app, const SDL_Event& e);
bool vxui_event_player_init(VX_Dev_App* app, const std::string& path);
// Feeds the due events through vxui_event_recorder_record; false ends the
// run.
bool vxui_event_player_feed(VX_Dev_App* app);
void vxui_event_recording_save_and_free(VX_Dev_App* app);
