// Reading an event log back and feeding it to the dispatch: see
// vx_event_log.h.
#include "vx_event_log.h"

#include "log.h"
#include "vx_app_events.h"
#include "vx_dev_app.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

using Json = nlohmann::json;

// A member's value when present with an integer type and inside [lo, hi];
// 0 otherwise (absent, wrong type, a number with a fraction, out of range).
int64_t int_member(const Json& o, const char* name, int64_t lo, int64_t hi) {
    const auto it = o.find(name);
    if (it == o.end()) return 0;
    // The library stores a non-negative integer as unsigned, so this case comes first;
    // is_number_integer is true for both kinds. `lo` is not compared here, which holds because
    // callers pass a `lo` of zero or less, and `hi` must not be negative. A button of 300 with
    // `hi` 255 yields 0, not 255.
    if (it->is_number_unsigned()) {
        const auto v = it->get<uint64_t>();
        return v <= static_cast<uint64_t>(hi) ? static_cast<int64_t>(v) : 0;
    }
    if (it->is_number_integer()) {
        const auto v = it->get<int64_t>();
        return v >= lo && v <= hi ? v : 0;
    }
    return 0;
}

// "frame" may exceed what int64 holds only as an unsigned JSON integer.
uint64_t frame_member(const Json& o) {
    const auto it = o.find("frame");
    if (it == o.end()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer()) {
        const auto v = it->get<int64_t>();
        // A negative frame becomes 0, which makes the event due at the first feed that reaches it.
        return v >= 0 ? static_cast<uint64_t>(v) : 0;
    }
    return 0;
}

// A number member as a finite value within `limit` in magnitude, else 0.
double number_member(const Json& o, const char* name, double limit) {
    const auto it = o.find(name);
    if (it == o.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    // The limit is what makes the callers' narrowing casts valid: converting a double that does
    // not fit the target type is undefined in C++.
    return std::isfinite(v) && std::fabs(v) <= limit ? v : 0;
}

float float_member(const Json& o, const char* name) {
    return static_cast<float>(number_member(o, name, std::numeric_limits<float>::max()));
}

// Window pixels as SDL2's integer pointer fields carry them.
int32_t pixel_member(const Json& o, const char* name) {
    // The bound of 16,777,216 fits int32_t easily. A fraction is cut toward zero, so 12.7 becomes
    // 12.
    return static_cast<int32_t>(number_member(o, name, 1 << 24));
}

bool bool_member(const Json& o, const char* name) {
    const auto it = o.find(name);
    // Only a JSON true counts; the number 1 or the string "true" reads as false.
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Copies `text` into SDL's fixed buffer, cut at a character boundary.
void copy_text(char* dst, size_t cap, const std::string& text) {
    // One byte is kept for the terminator, so `cap` must be at least 1. If the cut falls on a
    // UTF-8 continuation byte, the loop below steps back to the start of that character. With a
    // cap of 32 and 30 ASCII bytes followed by a two-byte character, n starts at 31, finds the
    // second byte there and drops to 30, leaving the whole character out.
    size_t n = std::min(text.size(), cap - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

constexpr int64_t I32_MIN = std::numeric_limits<int32_t>::min();
constexpr int64_t I32_MAX = std::numeric_limits<int32_t>::max();

// One log object as an SDL event; false for types that are not replayed.
bool convert_to_sdl_event(const Json& o, const std::string& type, VXUI_Playback_Event* out) {
    SDL_Event& e = out->sdl_event;
    e = SDL_Event{};
    // Read before the type is known because several branches use it; an absent member gives an
    // empty set.
    const auto mods = static_cast<uint32_t>(int_member(o, "modifiers", 0, 0xFFFFFFFFll));
    if (type == "MOUSE_MOTION") {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = pixel_member(o, "x");
        e.motion.y = pixel_member(o, "y");
        // The set is kept beside the event, since SDL's mouse events have no field for it;
        // vxui_event_player_feed puts it in force around the dispatch.
        out->pointer_modifiers = vxui_event_modifiers_to_sdl(mods);
    } else if (type == "MOUSE_BUTTON_DOWN" || type == "MOUSE_BUTTON_UP") {
        const bool down = type == "MOUSE_BUTTON_DOWN";
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.x = pixel_member(o, "x");
        e.button.y = pixel_member(o, "y");
        e.button.button = static_cast<uint8_t>(int_member(o, "button", 0, 255));
        e.button.clicks = down ? static_cast<uint8_t>(int_member(o, "clicks", 0, 255)) : 0;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        out->pointer_modifiers = vxui_event_modifiers_to_sdl(mods);
    } else if (type == "MOUSE_WHEEL") {
        e.type = SDL_MOUSEWHEEL;
        e.wheel.preciseX = float_member(o, "wheel_x");
        e.wheel.preciseY = float_member(o, "wheel_y");
        // The clamp comes before the cast because a float from the log can be far outside int32_t.
        // Small scrolls truncate: 0.25 gives 0 here while preciseX keeps 0.25.
        e.wheel.x = static_cast<int32_t>(std::clamp(e.wheel.preciseX, -1e6f, 1e6f));
        e.wheel.y = static_cast<int32_t>(std::clamp(e.wheel.preciseY, -1e6f, 1e6f));
        out->pointer_modifiers = vxui_event_modifiers_to_sdl(mods);
    } else if (type == "KEY_DOWN" || type == "KEY_UP") {
        const bool down = type == "KEY_DOWN";
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // The upper bound keeps the value usable as an index into SDL's keyboard state array,
        // which has SDL_NUM_SCANCODES entries.
        e.key.keysym.scancode = static_cast<SDL_Scancode>(int_member(o, "scancode", 0, SDL_NUM_SCANCODES - 1));
        e.key.keysym.sym = static_cast<SDL_Keycode>(int_member(o, "keycode", I32_MIN, I32_MAX));
        e.key.keysym.mod = vxui_event_modifiers_to_sdl(mods);
        e.key.repeat = down && bool_member(o, "repeat") ? 1 : 0;
    } else if (type == "TEXT_INPUT") {
        e.type = SDL_TEXTINPUT;
        const auto it = o.find("text");
        // Without a usable "text" the event is still replayed, with empty text.
        if (it != o.end() && it->is_string()) copy_text(e.text.text, sizeof e.text.text, it->get_ref<const std::string&>());
    } else if (type == "QUIT") {
        e.type = SDL_QUIT;
    } else {
        // WINDOW_RESIZED reads the real window size when handled, so a
        // replayed one would reproduce nothing; other names are unknown.
        return false;
    }
    return true;
}

}  // namespace

// Each bit is translated on its own, so sets combine: 5 (Shift and Alt) becomes KMOD_LSHIFT |
// KMOD_LALT. Bits above the sixth are ignored.
uint16_t vxui_event_modifiers_to_sdl(uint32_t m) {
    uint16_t out = 0;
    if (m & 1) out |= KMOD_LSHIFT;
    if (m & 2) out |= KMOD_LCTRL;
    if (m & 4) out |= KMOD_LALT;
    if (m & 8) out |= KMOD_LGUI;
    if (m & 16) out |= KMOD_CAPS;
    if (m & 32) out |= KMOD_NUM;
    return out;
}

bool vxui_event_log_parse(std::string_view text, std::vector<VXUI_Playback_Event>* out, std::string* error) {
    // Cleared first, so after a failure or an early return the caller never sees events from a
    // previous parse.
    out->clear();
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    // The final false turns exceptions off: bad input comes back as a discarded value, which the
    // next check turns into an error message.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        *error = "not a JSON document";
        return false;
    }
    if (!root.is_object()) return true;
    const auto events = root.find("events");
    if (events == root.end() || !events->is_array()) return true;
    for (const Json& o : *events) {
        // A malformed entry is skipped by itself and the ones after it are still read.
        if (!o.is_object()) continue;
        const auto type = o.find("event_type");
        if (type == o.end() || !type->is_string()) continue;
        VXUI_Playback_Event ev;
        ev.frame = frame_member(o);
        ev.timestamp_ms = number_member(o, "timestamp_ms", std::numeric_limits<double>::max());
        if (convert_to_sdl_event(o, type->get_ref<const std::string&>(), &ev)) out->push_back(ev);
    }
    return true;
}

bool vxui_event_player_load(VXUI_Event_Player* player, const std::string& path, int64_t now_ns) {
    *player = {};
    std::ifstream in(path, std::ios::binary);
    struct stat st {};
    // The file must be a regular one because its size from stat decides how much is read below; a
    // directory or pipe has no such size.
    if (!in || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        VX_LOG_ERROR("Event playback: cannot read %s", path.c_str());
        return false;
    }
    // Checked before the buffer is sized, so an oversized file costs no memory.
    if (st.st_size > EVENT_LOG_MAX_BYTES) {
        VX_LOG_ERROR("Event playback: %s is larger than %lld bytes", path.c_str(),
                     static_cast<long long>(EVENT_LOG_MAX_BYTES));
        return false;
    }
    std::string text;
    text.resize(static_cast<size_t>(st.st_size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Fewer bytes than stat announced, as when the file shrinks in between, count as a failure, so
    // a partial text is not parsed.
    if (static_cast<size_t>(in.gcount()) != text.size()) {
        VX_LOG_ERROR("Event playback: cannot read %s", path.c_str());
        return false;
    }
    std::string error;
    std::vector<VXUI_Playback_Event> events;
    if (!vxui_event_log_parse(text, &events, &error)) {
        VX_LOG_ERROR("Event playback: %s: %s", path.c_str(), error.c_str());
        return false;
    }
    // The player is filled and enabled only after the parse has succeeded. On every failure above
    // it stays as the reset at the top left it: disabled and empty, with index and start frame at
    // 0.
    player->events = std::move(events);
    player->enabled = true;
    player->start_time = now_ns;
    VX_LOG_INFO("Event playback: %zu events from %s", player->events.size(), path.c_str());
    return true;
}

bool vxui_event_player_feed(VX_Dev_App* app) {
    VXUI_Event_Player& p = app->event_player;
    while (p.enabled && p.current_index < static_cast<int64_t>(p.events.size())) {
        const VXUI_Playback_Event& next = p.events[static_cast<size_t>(p.current_index)];
        // An event is due once the frames since start_frame reach its own number. With start_frame
        // 0 and the counter at 7, events of frames 5 and 7 go out in one call and one of frame 9
        // waits. Events are taken in file order, so a later frame holds back whatever follows it;
        // timestamps play no part.
        if (static_cast<uint64_t>(app->event_frame_count) - p.start_frame < next.frame) break;
        // The index moves on before the dispatch, so an event that ends the run is not handed out
        // a second time.
        ++p.current_index;
        // The dispatch gets a pointer to a copy, which leaves the stored event as it was loaded.
        SDL_Event e = next.sdl_event;
        const bool pointer = e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN ||
                             e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL;
        // Pointer events take the modifiers from the keyboard state; give
        // them the recorded set and put the real one back.
        const SDL_Keymod saved = SDL_GetModState();
        if (pointer) SDL_SetModState(next.pointer_modifiers);
        const bool keep = vxui_event_recorder_record(app, &e);
        // The real state comes back before `keep` is looked at, so it is restored on the path that
        // ends the run as well.
        if (pointer) SDL_SetModState(saved);
        if (!keep) return false;
    }
    return true;
}
