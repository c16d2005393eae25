// A UI state built from markup and laid out, with listeners registered as
// the first frame would, the Scheme run time started once per process and
// the bridge pointed at the state and a stand-in application.
#pragma once

#include "chez_boot.h"
#include "chez_bridge.h"
#include "chez_script_lists.h"

#include "font_registry.h"
#include "vxui_layout.h"
#include "vxui_markup_load.h"
#include "vxui_state.h"
#include "vxui_tile_registry.h"
#include "vxui_widget_registry.h"

#include <scheme.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// Gives a test a fresh UI state and a fake application whose fields record what scripts ask for.
// SetUp loads k_markup, then hands the bridge the state and a table of hooks that reach the fake
// through the pointer they are given. A test evaluates Scheme text with eval, steps time with
// frame, and reads the effects from app or the widget tree. TearDown detaches the bridge before
// the state goes, while the Scheme run time stays up for the next test.
struct Fake_App {
    int64_t frame = 0;
    std::vector<std::string> screenshots;
    int quits = 0;
    // Set from another thread by tests of waits.
    std::atomic<bool> close_requested{false};
    int close_polls = 0;
};

class Script_Test : public ::testing::Test {
protected:
    // Tests assert these names, texts and focus settings: status has no accepts_focus, so focusing
    // it is refused, while entry takes the focus.
    static constexpr const char* k_markup = R"(
widget root: VBox {
  widget ok: Button { text: "OK" accepts_focus: true height: 40 width: 100 }
  widget status: Label { text: "idle" height: 20 width: 100 }
  widget entry: TextInput { accepts_focus: true height: 30 width: 200 }
  widget combo: ComboBox { selected_text: "two" items: "one, two" height: 30 width: 100 }
  widget slide: Slider { height: 20 width: 100 }
}
)";

    // Text widgets measure their text while laid out.
    static void SetUpTestSuite() {
        font_system_destroy(nullptr);
        // VX_BUILD_DIR has to be set, since getenv answers null otherwise and a std::string cannot
        // be built from null.
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        font_system_init_registry(Font_Scheme_Mode::Full);
    }
    static void TearDownTestSuite() { font_system_destroy(nullptr); }

    void SetUp() override {
        chez_init(nullptr);
        // A failure here leaves SetUp with state still null; gtest then skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(chez_runtime_ready()) << "the resources library was not found beside the test";
        state = vxui_init();
        load(k_markup);
        hooks.app = &app;
        hooks.frame_count = [](void* a) { return static_cast<Fake_App*>(a)->frame; };
        hooks.request_screenshot = [](void* a, const std::string& name) {
            static_cast<Fake_App*>(a)->screenshots.push_back(name);
        };
        hooks.request_quit = [](void* a) { static_cast<Fake_App*>(a)->quits += 1; };
        hooks.close_requested = [](void* a) {
            auto* fake = static_cast<Fake_App*>(a);
            fake->close_polls += 1;
            return fake->close_requested.load();
        };
        chez_register_foreign(state, &hooks);
        script_lists_reset();
    }
    void TearDown() override {
        script_lists_reset();
        // Detached first, so the bridge never holds a pointer to a destroyed state.
        chez_register_foreign(nullptr, nullptr);
        vxui_destroy(state);
    }

    void load(const char* markup) {
        ASSERT_TRUE(vxui_parse_markup(markup, state));
        vxui_compute_layout(&state->widgets, 0, 800, 600, &state->layout_cache);
        tile_registry_rebuild(state, 800, 600);
        for (int32_t i = 0; i < static_cast<int32_t>(state->widgets.handles.len); ++i) {
            VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, i);
            const Widget_Type_Info* info = widget_type_info(base->kind);
            // The flag keeps a widget from getting its handlers twice when a test calls load
            // again.
            if (info->register_handlers && !base->handlers_registered) {
                info->register_handlers(state, i, state);
                base->handlers_registered = true;
            }
        }
    }

    // One main-loop iteration's script step: the counter first.
    void frame() {
        // The count starts at 0, so the first call runs as frame 1; after a test sets it to 10,
        // the next is 11.
        app.frame += 1;
        vx_script_process_frame(state, app.frame, script, &script_pending);
    }

    // The written form of what `text` evaluates to.
    static std::string eval(const std::string& text) {
        // The text must be one expression, as a second would become an extra argument of write.
        // Definitions go through chez_eval directly.
        ptr v = reinterpret_cast<ptr>(chez_eval("(let ([p (open-output-string)]) (write " + text +
                                                " p) (get-output-string p))"));
        if (!Sstringp(v)) return "<void>";
        std::string out;
        // The cast keeps one byte per character, so expected results have to be ASCII.
        for (iptr i = 0; i < Sstring_length(v); ++i) out.push_back(static_cast<char>(Sstring_ref(v, i)));
        return out;
    }

    VXUI_WidgetBase* base(const char* name) { return vxui_tree_get_widget_base(state, vxui_find_widget_by_name(state, name)); }

    VXUI_State* state = nullptr;
    Fake_App app;
    // Registered by address, so it must outlive the registration that TearDown ends.
    Chez_App_Hooks hooks;
    std::string script;
    bool script_pending = false;
};
