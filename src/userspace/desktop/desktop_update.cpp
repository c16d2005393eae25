// Update polling and restart: a background thread reads the updater's
// status file every 30 seconds and starts the updater every 60th poll; the
// main thread shows or hides the banner; "Restart to update" hands over to
// the launcher.
#include "desktop.h"

#include "dist.h"
#include "shown_text.h"
#include "update_desktop_poll.h"
#include "update_paths.h"
#include "vx_app_view.h"
#include "vxui_dirty.h"
#include "vxui_label_text.h"
#include "vxui_state.h"
#include "vxui_text_measure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr uint32_t k_polls_per_updater_start = 60;

void sleep_step(int ms) {
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void* poll_thread_proc(void* arg) {
    auto* poller = static_cast<Desktop_Update_Poller*>(arg);
    uint32_t polls_since_updater = 0;
    for (;;) {
        if (poller->poll_stop.load(std::memory_order_acquire)) return nullptr;
        desktop_poll_once(poller);
        if (++polls_since_updater >= k_polls_per_updater_start) {
            if (!poller->updater_path.empty() && dist_path_exists(poller->updater_path))
                launch_detached(poller->updater_path, "quorin_updater");
            polls_since_updater = 0;
        }
        for (int step = 0; step < poller->wait_steps; ++step) {
            if (poller->poll_stop.load(std::memory_order_acquire)) return nullptr;
            sleep_step(poller->step_ms);
        }
    }
}

// Hidden changes what takes part in layout: the whole tree is laid out and
// drawn again at the next frame.
void set_banner_hidden(VXUI_State* state, bool hidden) {
    const VXUI_UIIndex index = vxui_find_widget_by_name(state, "update_banner");
    if (index < 0) return;
    VXUI_WidgetBase* banner = vxui_tree_get_widget_base(state, index);
    const uint8_t bit = uint8_t(vxui_bit(Widget_Flag::Hidden));
    if (hidden)
        banner->flags |= bit;
    else
        banner->flags &= uint8_t(~bit);
    state->layout_cache.dirty = true;
    vxui_mark_all_dirty(state);
    state->any_dirty = true;
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

bool is_runnable_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

void desktop_poll_once(Desktop_Update_Poller* poller) {
    std::string release;
    const bool staged = parse_update_status(poller->status_file_path, &release);
    {
        std::lock_guard<std::mutex> lock(poller->finding_mutex);
        if (staged) {
            const size_t n = std::min(release.size(), k_release_text_max);
            std::copy_n(release.data(), n, poller->release_text);
            poller->release_len = uint32_t(n);
            poller->update_state = Update_Banner_State::Staged;
        } else {
            // The old text stays but is not shown.
            poller->update_state = Update_Banner_State::Hidden;
        }
    }
    poller->polls_done.fetch_add(1, std::memory_order_release);
}

void start_update_poller(Desktop_Update_Poller* poller) {
    const std::string data = desktop_data_dir();
    if (data.empty()) {
        std::fprintf(stderr, "Warning: Cannot determine update status file path\n");
        return;
    }
    poller->status_file_path = dist_path_join(data, "cache", "update_status.json");
    std::string bin;
    poller->updater_path.clear();
    if (get_bin_dir(&bin) == Update_Error::None && !bin.empty())
        poller->updater_path = dist_path_join(bin, "quorin_updater");
    poller->poll_stop.store(0, std::memory_order_release);
    if (pthread_create(&poller->poll_thread, nullptr, poll_thread_proc, poller) != 0) {
        std::fprintf(stderr, "Warning: Failed to create update poll thread\n");
        return;
    }
    poller->poll_thread_running = true;
}

void stop_update_poller(Desktop_Update_Poller* poller) {
    if (poller->poll_thread_running) {
        poller->poll_stop.store(1, std::memory_order_release);
        // The thread looks at the stop flag between sleeps of step_ms; the
        // shell's exit never waits longer than a few of those for it.
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        const long wait_ms = 4L * poller->step_ms + 2000;
        deadline.tv_sec += wait_ms / 1000;
        deadline.tv_nsec += (wait_ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        if (pthread_timedjoin_np(poller->poll_thread, nullptr, &deadline) != 0) {
            // Still inside a poll: it ends with the process. Its paths stay,
            // as it may still read them.
            std::fprintf(stderr, "Warning: update poll thread did not stop; leaving it\n");
            pthread_detach(poller->poll_thread);
            poller->poll_thread = pthread_t{};
            poller->poll_thread_running = false;
            return;
        }
        poller->poll_thread = pthread_t{};
        poller->poll_thread_running = false;
    }
    poller->updater_path.clear();
    poller->status_file_path.clear();
}

std::string update_banner_text(std::string_view release) {
    if (release.empty()) return "Update available";
    std::string text = "Update ";
    text += release;
    text += " is ready";
    return text;
}

std::string update_banner_text_fitted(std::string_view release, float room) {
    // The name made safe to show, and where each of its characters ends
    // (the marked text is well-formed UTF-8).
    const std::string shown = shown_text_marked(release);
    std::vector<size_t> ends;
    for (size_t at = 1; at <= shown.size(); ++at)
        if (at == shown.size() || (static_cast<unsigned char>(shown[at]) & 0xC0) != 0x80) ends.push_back(at);
    auto cut = [&](size_t chars) { return update_banner_text(shown.substr(0, ends[chars - 1]) + "\xE2\x80\xA6"); };
    if (room <= 0) return ends.size() <= k_banner_unmeasured_chars ? update_banner_text(shown)
                                                                   : cut(k_banner_unmeasured_chars);
    std::string whole = update_banner_text(shown);
    if (ends.empty() || vxui_text_width(whole, VXUI_Font_Type::Body) <= room) return whole;
    // The longest cut that fits; one character and the ellipsis at least.
    size_t lo = 1, hi = ends.size() - 1;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (vxui_text_width(cut(mid), VXUI_Font_Type::Body) <= room) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return cut(lo);
}

namespace {

// The label's room: the window's width less the button beside it and the
// row's gaps. The label grows to take what the button leaves, so a text
// wider than this pushes the button out of the window.
float banner_label_room(VXUI_State* state) {
    if (state->widgets.handles.size() == 0) return 0;
    const float window = vxui_tree_get_widget_base(state, 0)->box_model.computed_rect.w;
    if (window <= 0) return 0;
    float button = 0;
    const VXUI_UIIndex b = vxui_find_widget_by_name(state, "update_restart_btn");
    if (b >= 0) button = vxui_tree_get_widget_base(state, b)->box_model.computed_rect.w;
    if (button <= 0) button = vxui_text_width("Restart to update", VXUI_Font_Type::Body) + 32;
    constexpr float k_gaps = 32;
    return std::max(window - button - k_gaps, 1.0f);
}

}  // namespace

void update_banner_refresh(VXUI_State* state, VX_Dev_App*) {
    if (!state) return;
    Desktop_Update_Poller& poller = desktop_state().poller;
    Update_Banner_State now;
    std::string release;
    {
        std::lock_guard<std::mutex> lock(poller.finding_mutex);
        now = poller.update_state;
        if (now == Update_Banner_State::Staged) release.assign(poller.release_text, poller.release_len);
    }
    const float room = now == Update_Banner_State::Staged ? banner_label_room(state) : poller.banner_room;
    // A shown banner follows the window's width too: its text was cut for it.
    if (now == poller.banner_shown && room == poller.banner_room) return;
    const bool changed = now != poller.banner_shown;
    poller.banner_shown = now;
    poller.banner_room = room;
    if (now == Update_Banner_State::Staged) {
        vxui_set_label_text(state, poller.update_label_index, update_banner_text_fitted(release, room));
        if (changed) set_banner_hidden(state, false);
    } else {
        set_banner_hidden(state, true);
    }
}

int desktop_restart_launch() {
    std::string bin;
    if (get_bin_dir(&bin) != Update_Error::None) {
        std::fprintf(stderr, "Error: Cannot find quorin_launcher, exiting without restart\n");
        return 1;
    }
    const std::string launcher = bin.empty() ? std::string() : dist_path_join(bin, "quorin_launcher");
    // Checked before the shell goes: ending with no launcher to follow would
    // leave the user without a desktop while reporting success.
    if (launcher.empty() || !is_runnable_file(launcher)) {
        std::fprintf(stderr, "Error: Cannot find quorin_launcher, exiting without restart\n");
        return 1;
    }
    if (!launch_detached(launcher, "quorin_launcher")) {
        std::fprintf(stderr, "Error: Failed to launch quorin_launcher\n");
        return 1;
    }
    return 0;
}

void restart_for_update(std::string_view, void*) {
    std::printf("Restarting for update...\n");
    const int status = desktop_restart_launch();
    // Ends at once, without the frame's shut-down; the poll thread ends
    // with the process.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
