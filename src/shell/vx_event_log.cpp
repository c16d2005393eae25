// Input recording: see vx_event_log.h.
#include "vx_event_log.h"

#include "json_text.h"
#include "log.h"
#include "vx_dev_app.h"
#include "vxui_sdl_translate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Nanoseconds on the system clock. The same clock gives the recorder its start_time and each event
// its arrival time, so their difference is the event's age in the recording.
int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The comma comes before the name, so a member written this way must follow another one in the
// same object.
void add_key(std::string* out, const char* name) {
    out->append(",\n      ");
    json_append_string(out, name);
    out->append(": ");
}

void add_float(std::string* out, const char* name, double v) {
    add_key(out, name);
    json_append_fixed(out, v, 16);
}

void add_int(std::string* out, const char* name, int64_t v) {
    add_key(out, name);
    json_append_int(out, v);
}

// Writes "frame" by hand because the first member takes no leading comma; add_key and its callers
// supply the comma for the rest. The member names and event types are the ones
// convert_to_sdl_event looks up, so a name changed here must change there too, or playback reads
// it as absent.
void serialize_event(std::string* out, const VXUI_Recorded_Event& e) {
    out->append("    {\n      \"frame\": ");
    json_append_uint(out, e.frame);
    add_float(out, "timestamp_ms", e.timestamp_ms);
    add_key(out, "event_type");
    json_append_string(out, e.event_type);
    // Only the members of the event's own kind are written. A QUIT event has kind None and ends
    // after its type.
    switch (e.kind) {
        case VXUI_Event_Data_Kind::None: break;
        case VXUI_Event_Data_Kind::Mouse:
            add_float(out, "x", e.x);
            add_float(out, "y", e.y);
            add_float(out, "wheel_x", e.wheel_x);
            add_float(out, "wheel_y", e.wheel_y);
            add_int(out, "button", e.button);
            add_int(out, "clicks", e.clicks);
            add_int(out, "modifiers", e.modifiers);
            break;
        case VXUI_Event_Data_Kind::Key:
            add_int(out, "scancode", e.scancode);
            add_int(out, "keycode", e.keycode);
            add_int(out, "modifiers", e.modifiers);
            add_key(out, "repeat");
            out->append(e.repeat ? "true" : "false");
            break;
        case VXUI_Event_Data_Kind::Text:
            add_key(out, "text");
            json_append_string(out, e.text);
            break;
        case VXUI_Event_Data_Kind::Window:
            add_key(out, "window_event");
            // The name is fixed because vxui_event_recorder_append lets no window event but a
            // resize through.
            json_append_string(out, "RESIZED");
            add_int(out, "data1", e.data1);
            add_int(out, "data2", e.data2);
            break;
    }
    out->append("\n    }");
}

}  // namespace

void vxui_event_recorder_append(VXUI_Event_Recorder* r, const SDL_Event& e, uint64_t frame, int64_t now_ns,
                                uint16_t sdl_mod) {
    // Being off is the normal case for a run without recording, so callers may pass every event
    // without checking first.
    if (!r->enabled) return;
    VXUI_Recorded_Event ev;
    ev.frame = frame;
    // Nanoseconds since the start become milliseconds with a fraction: a difference of 2,500,000
    // gives 2.5.
    ev.timestamp_ms = static_cast<double>(now_ns - r->start_time) / 1e6;
    const uint32_t pointer_mods = vxui_map_modifiers(sdl_mod);
    switch (e.type) {
        case SDL_QUIT: ev.event_type = "QUIT"; break;
        case SDL_WINDOWEVENT:
            // Returning here drops the event before the push at the end, so other window events
            // leave no entry at all.
            if (e.window.event != SDL_WINDOWEVENT_RESIZED) return;
            ev.event_type = "WINDOW_RESIZED";
            ev.kind = VXUI_Event_Data_Kind::Window;
            ev.data1 = e.window.data1;
            ev.data2 = e.window.data2;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.event_type = e.type == SDL_KEYDOWN ? "KEY_DOWN" : "KEY_UP";
            ev.kind = VXUI_Event_Data_Kind::Key;
            ev.scancode = e.key.keysym.scancode;
            ev.keycode = e.key.keysym.sym;
            // A key event carries the modifiers that held when it was made, so these are used and
            // not the state the caller passed in.
            ev.modifiers = vxui_map_modifiers(e.key.keysym.mod);
            ev.repeat = e.type == SDL_KEYDOWN && e.key.repeat != 0;
            break;
        case SDL_TEXTINPUT:
            ev.event_type = "TEXT_INPUT";
            ev.kind = VXUI_Event_Data_Kind::Text;
            // The length is bounded by SDL's fixed array, so text that fills it without a
            // terminator is not read past its end.
            ev.text.assign(e.text.text, strnlen(e.text.text, sizeof e.text.text));
            break;
        case SDL_MOUSEMOTION:
            ev.event_type = "MOUSE_MOTION";
            ev.kind = VXUI_Event_Data_Kind::Mouse;
            ev.x = static_cast<float>(e.motion.x);
            ev.y = static_cast<float>(e.motion.y);
            ev.modifiers = pointer_mods;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.event_type = e.type == SDL_MOUSEBUTTONDOWN ? "MOUSE_BUTTON_DOWN" : "MOUSE_BUTTON_UP";
            ev.kind = VXUI_Event_Data_Kind::Mouse;
            ev.x = static_cast<float>(e.button.x);
            ev.y = static_cast<float>(e.button.y);
            ev.button = e.button.button;
            // A release is stored with zero clicks, and playback sets the same zero whatever the
            // log says.
            ev.clicks = e.type == SDL_MOUSEBUTTONDOWN ? e.button.clicks : 0;
            ev.modifiers = pointer_mods;
            break;
        case SDL_MOUSEWHEEL:
            ev.event_type = "MOUSE_WHEEL";
            ev.kind = VXUI_Event_Data_Kind::Mouse;
            // The precise values keep fractions of a notch that the integer wheel fields would
            // lose. The pointer's position is not recorded for a wheel event.
            ev.wheel_x = e.wheel.preciseX;
            ev.wheel_y = e.wheel.preciseY;
            ev.modifiers = pointer_mods;
            break;
        default: return;
    }
    r->events.push_back(std::move(ev));
}

std::string vxui_event_log_serialize(const VXUI_Event_Recorder& r) {
    std::string out = "{\n  \"start_time\": ";
    // The header holds whole seconds: 2,500,000,000 ns is written as 2. The events keep their
    // finer times relative to the full value.
    json_append_int(&out, r.start_time / 1000000000);
    out.append(",\n  \"event_count\": ");
    json_append_uint(&out, r.events.size());
    out.append(",\n  \"events\": [");
    for (size_t i = 0; i < r.events.size(); ++i) {
        // The separator goes in front of each event, so none trails the last one, which JSON would
        // not allow.
        out.append(i == 0 ? "\n" : ",\n");
        serialize_event(&out, r.events[i]);
    }
    // With no events the bracket closes on the same line, giving "events": [].
    out.append(r.events.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return out;
}

bool vxui_event_recorder_save(const VXUI_Event_Recorder& r) {
    // Leaving before the open matters: O_TRUNC below would otherwise empty an existing log of that
    // name.
    if (r.events.empty()) return true;
    const std::string text = vxui_event_log_serialize(r);
    const int fd = ::open(r.filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        VX_LOG_ERROR("Cannot write event log %s: %s", r.filename.c_str(), std::strerror(errno));
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        // One write asks for at most 1 GiB, which stays under the per-call limit of the system;
        // the loop carries on from `done`, so short writes are handled the same way.
        const size_t chunk = std::min<size_t>(text.size() - done, size_t(1) << 30);
        const ssize_t n = ::write(fd, text.data() + done, chunk);
        // An interrupted call wrote nothing, so the same chunk is tried again. Any other failure,
        // or a write of zero bytes, ends the loop so that it cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) ok = false;
    if (!ok) VX_LOG_ERROR("Cannot write event log %s: %s", r.filename.c_str(), std::strerror(errno));
    return ok;
}

// ---- The application's recorder and player --------------------------------------------

void vxui_event_recorder_init(VX_Dev_App* app, const std::string& path) {
    // Starting from a fresh record drops events and settings of an earlier recording.
    app->event_recorder = {};
    app->event_recorder.enabled = true;
    app->event_recorder.filename = path;
    app->event_recorder.start_time = wall_ns();
}

bool vxui_event_player_init(VX_Dev_App* app, const std::string& path) {
    return vxui_event_player_load(&app->event_player, path, wall_ns());
}

void vxui_event_recorder_note(VX_Dev_App* app, const SDL_Event& e) {
    // The frame number is event_frame_count, the counter vxui_event_player_feed compares against,
    // so recording and playback count frames alike.
    vxui_event_recorder_append(&app->event_recorder, e, static_cast<uint64_t>(app->event_frame_count), wall_ns(),
                               static_cast<uint16_t>(SDL_GetModState()));
}

void vxui_event_recording_save_and_free(VX_Dev_App* app) {
    if (app->event_recorder.enabled) {
        // The result is not passed on; a failure has been logged by then. The recorder is reset
        // either way, which also turns it off, so a second call writes nothing.
        vxui_event_recorder_save(app->event_recorder);
        app->event_recorder = {};
    }
    app->event_player = {};
}
