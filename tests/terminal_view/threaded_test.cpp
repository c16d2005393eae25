// A writer thread feeding the model the way the pseudo-terminal reader does
// (parse under the mutex, then mark the cache stale and data available)
// while the main thread draws frames, scrolls with the wheel and describes
// the widget. Built once more under ThreadSanitizer by scripts/test.
#include "terminal_fixture.h"

#include "fast_dump.h"
#include "fast_row_cache.h"
#include "vxui_events.h"

#include <atomic>
#include <chrono>
#include <thread>

TEST_F(Terminal_Fixture, AWriterThreadAndTheFramesShareTheModelSafely) {
    VXUI_Terminal* t = make(24, 80, 900, 600, true);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 600; ++i) {
            // Output trickles in, so the frames run while it arrives.
            if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::string chunk = "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + " " +
                                std::string(size_t(i % 50), '#') + "\x1b[0m\r\n";
            if (i % 97 == 0) chunk += "\x1b[8;20;70t";  // the application resizes the terminal itself
            std::lock_guard<std::mutex> lock(model->mutex);
            parser_feed(&model->parser, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
            fast_terminal_take_responses_locked(model);
            fast_terminal_apply_pending_resize_locked(model);
            model->cache_stale.exchange(1);
            model->data_available.exchange(1);
        }
        done = true;
    });
    const Widget_Type_Info* info = widget_type_info(VXUI_WidgetKind::Terminal);
    VXUI_MouseEvent wheel_event;
    wheel_event.head.type = VXUI_EventType::MouseWheel;
    int frames = 0;
    while (!done || model->data_available.load()) {
        // The terminal program's part of a frame: new output means a sync.
        if (model->data_available.exchange(0)) {
            t->row_cache_sync_pending = true;
            t->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Geometry));
        }
        wheel_event.y = frames % 10 < 5 ? 1.0f : -1.0f;
        terminal_on_mouse_wheel(&wheel_event.head, &t->parent, state);
        (void)info->describe(&state->widgets.pool, 0);
        frame();
        ++frames;
    }
    writer.join();
    t->scroll_offset = 0;
    t->row_cache_sync_pending = true;
    settle();
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(t->row_geom_cache_valid);
    // The view ends on the model's last screen.
    for (int64_t r = 0; r < std::min<int64_t>(t->row_geom_rows, model->screen.rows); ++r) {
        const Row_Cache* rc = terminal_view_row_cache(t, r);
        ASSERT_NE(rc, nullptr);
        Row_Cache fresh;
        row_cache_init(&fresh, fast_allocator_default());
        row_cache_build_from_cells(&fresh, screen_row_read(&model->screen, r), model->screen.cols);
        EXPECT_EQ(fresh.text_bytes, rc->text_bytes) << "row " << r;
        row_cache_destroy(&fresh);
    }
}
