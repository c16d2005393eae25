// The viewer program without a window: its markup, start-up with and
// without a document, loading failures, the start scroll, auto-scroll and
// the density buttons.
#include "markdown_viewer_preload.h"
#include "markdown_viewer_program.h"
#include "md_document.h"
#include "vx_dev_app.h"
#include "vxui_label_text.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "widget_kinds_all.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The tests share process-wide state with the program: the record behind markdown_program(), the
// current view and the theme. Set-up and tear-down both reset it, so no test sees what another
// left. No layout pass runs here, so a test calls start, writes the sizes itself with lay_out and
// then calls markdown_on_update by hand for each frame.
class MarkdownViewer : public ::testing::Test {
protected:
    void SetUp() override {
        widget_kinds_register_all();  // the finders free their lists on destroy
        markdown_program() = Markdown_Viewer_Program{};
        theme_set_variant(VXUI_Theme_Variant::Regular);
        vx_app_set_current(&view);
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("markdown_viewer_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        vx_app_set_current(nullptr);
        // The record holds a pointer to the Markdown widget inside this UI, so it is replaced
        // right after the UI is destroyed and nothing can follow the old pointer.
        if (ui) vxui_destroy(ui);
        markdown_program() = Markdown_Viewer_Program{};
        theme_set_variant(VXUI_Theme_Variant::Regular);
        std::filesystem::remove_all(dir);
    }
    // Loads `markup` and runs the program's start-up on it, with the
    // standard error it printed.
    std::string start(const std::string& markup) {
        // Overwrites ui without freeing it: a test that starts more than once must destroy the
        // previous UI first, as the loops below do.
        ui = vxui_init();
        EXPECT_TRUE(vxui_parse_markup(markup, ui));
        // Only the start-up call is captured, so messages from parsing the markup are not in the
        // result. GoogleTest allows one capture per stream at a time: a caller may hold a capture
        // of standard output around this call, but not one of standard error.
        testing::internal::CaptureStderr();
        markdown_post_init(ui, nullptr);
        return testing::internal::GetCapturedStderr();
    }
    // Looks the label up anew on each call, so it works for whichever UI is current. The marker
    // text for a missing label makes a comparison fail readably instead of indexing with a
    // negative number.
    std::string status() {
        const VXUI_UIIndex i = vxui_find_widget_by_name(ui, "status_label", VXUI_WidgetKind::Label);
        if (i < 0) return "<no label>";
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, i);
        return std::string(vxui_pool_get_label_ptr(&ui->widgets.pool, h->concrete_object_index)->text);
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // Binary mode keeps the bytes as given. The stream is a temporary and closes at the end of
        // this statement, so the file is complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Null until start-up has found a Markdown widget. lay_out and scroll follow it unchecked, so
    // they may only be used after a successful start.
    VXUI_Markdown* widget() { return markdown_program().markdown; }
    // The widget as the layout would leave it: a viewport and a content
    // height.
    void lay_out(float viewport, float content) {
        // These two heights set the scroll range, content less viewport: 400 and 1000 leave 600
        // pixels to scroll.
        widget()->parent.box_model.computed_rect.h = viewport;
        widget()->parent.box_model.content_height = content;
    }
    // Returns a reference, so tests both read the position and put the view somewhere with it.
    float& scroll() { return widget()->parent.box_model.scroll_y; }
    // True only if both flags are set, and reading clears them. A result therefore covers just the
    // time since the previous call, and a call whose result is ignored serves to discard older
    // requests.
    bool redraw_requested() {
        const bool r = view.render_requested && view.scene_dirty;
        view.render_requested = view.scene_dirty = false;
        return r;
    }

    VX_App_View view;
    VXUI_State* ui = nullptr;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(MarkdownViewer, MarkupHasEveryWidgetTheProgramLooksUp) {
    ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(markdown_viewer_markup(), ui));
    const std::pair<const char*, VXUI_WidgetKind> expected[] = {
        {"status_label", VXUI_WidgetKind::Label},
        {"density_compact_btn", VXUI_WidgetKind::Button},
        {"density_regular_btn", VXUI_WidgetKind::Button},
        {"density_comfortable_btn", VXUI_WidgetKind::Button},
        {"markdown_view", VXUI_WidgetKind::Markdown},
        {"directory_finder", VXUI_WidgetKind::FuzzyFinder},
        {"file_finder", VXUI_WidgetKind::FuzzyFinder},
        {"file_finder_label", VXUI_WidgetKind::Label},
    };
    // An index of 0 is a valid widget; a negative one means that the name was not found.
    for (const auto& [name, kind] : expected) EXPECT_GE(vxui_find_widget_by_name(ui, name, kind), 0) << name;
}

TEST_F(MarkdownViewer, StartUpShowsTheSampleOrTheGivenFile) {
    const std::string fifo = (dir / "fifo.md").string();
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that simply opened it would hang the test. /dev/zero below is the opposite case: it opens at
    // once and never ends.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (dir / "zero.md").string();
    std::filesystem::create_symlink("/dev/zero", zero);
    struct Case {
        const char* what;
        std::string path;
        const char* status;
        const char* error;
        const char* first_line;  // of the widget's source
    };
    // A null status marks the row in which the file opens; its expected label, its printed line
    // and the keyboard focus are all derived from that below. The other rows end with the sample
    // document, with or without an error line.
    const Case cases[] = {
        {"no file", "", "Ready drop a file or use fuzzy finder.", "", "# Sample Markdown Document"},
        {"a readable file", write("doc.md", "# Mine\n\ntext\n"), nullptr, "", "# Mine"},
        {"an unreadable file", (dir / "none.md").string(), "Ready drop a file or use fuzzy finder.",
         "ERROR: Failed to read markdown file:", "# Sample Markdown Document"},
        {"a folder", dir.string(), "Ready drop a file or use fuzzy finder.", "ERROR: Failed to read markdown file:",
         "# Sample Markdown Document"},
        // Neither blocks start-up nor reads without end.
        {"a FIFO", fifo, "Ready drop a file or use fuzzy finder.", "ERROR: Failed to read markdown file:",
         "# Sample Markdown Document"},
        {"a link to /dev/zero", zero, "Ready drop a file or use fuzzy finder.",
         "ERROR: Failed to read markdown file:", "# Sample Markdown Document"},
    };
    // The program reads and parses its start-up file on a thread while the
    // window is made; what the user sees must not depend on that.
    for (const bool preloaded : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (preloaded ? ", preloaded" : ""));
        markdown_program() = Markdown_Viewer_Program{};
        markdown_program().options.markdown_path = c.path;
        // The preload must be started before start-up, which is what collects it, and with the
        // same path, since that is how it is found again.
        if (preloaded) markdown_preload_start(c.path);
        // The UI of the previous round goes before start makes a new one. The record was already
        // replaced above, so it no longer points into that UI.
        if (ui) vxui_destroy(ui);
        // Standard output is captured out here because start captures only standard error.
        testing::internal::CaptureStdout();
        const std::string err = start(markdown_viewer_markup());
        const std::string out = testing::internal::GetCapturedStdout();
        Markdown_Preloaded left;
        // Expected false in both rounds: without a preload there is nothing to take, and with one
        // the start-up load has already taken it. A preload left behind would also leak into the
        // next case.
        EXPECT_FALSE(markdown_preload_take(c.path, &left)) << "the start-up load takes the preload";
        ASSERT_NE(widget(), nullptr);
        ASSERT_NE(widget()->document, nullptr);
        EXPECT_EQ(widget()->source.substr(0, widget()->source.find('\n')), c.first_line);
        // The count is two in the failing rows as well, so a failed read adds no revision before
        // the sample is loaded.
        EXPECT_EQ(widget()->content_revision, 2u) << "the markup's welcome text, then this one";
        // Parsing the shown source again and comparing block counts checks that document and
        // source belong together, also when the document was parsed on the preload thread. This
        // second document belongs to the test and is freed here.
        MD_Document* direct = parse_document(widget()->source);
        EXPECT_EQ(widget()->document->block_count, direct->block_count);
        document_destroy(direct);
        EXPECT_EQ(status(), c.status ? std::string(c.status) : "Loaded (startup): " + c.path);
        if (*c.error) {
            // Searched for rather than compared whole, because a reason follows the path in the
            // line.
            EXPECT_NE(err.find(std::string(c.error) + " " + c.path), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(out, c.status ? "" : "Loaded (startup): " + c.path + "\n");
        // A document that opened has the keys, so Home and End scroll it;
        // without one they stay with the picker.
        EXPECT_EQ(ui->focus_manager.focused_widget == vxui_find_widget_by_name(ui, "markdown_view"), !c.status);
    }
}

// A preload is matched by its path, so one made for another file must be neither shown nor thrown
// away.
TEST_F(MarkdownViewer, APreloadOfAnotherFileIsNotShown) {
    const std::string other = write("other.md", "# Other\n");
    markdown_preload_start(other);
    markdown_program().options.markdown_path = write("shown.md", "# Shown\n\ntext\n");
    // Captured only to keep the "Loaded" line out of the test's output; the result is dropped.
    testing::internal::CaptureStdout();
    start(markdown_viewer_markup());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(widget(), nullptr);
    EXPECT_EQ(widget()->source, "# Shown\n\ntext\n");
    // The unused one is still there to take, whole, and freed with it.
    Markdown_Preloaded left;
    // A successful take hands the document over to the caller, who has to destroy it, as the end
    // of this test does.
    ASSERT_TRUE(markdown_preload_take(other, &left));
    EXPECT_TRUE(left.read_ok);
    EXPECT_EQ(left.text, "# Other\n");
    ASSERT_NE(left.document, nullptr);
    // The single heading counts as two blocks here, so the expected number is not simply the
    // number of Markdown elements in the text.
    EXPECT_EQ(left.document->block_count, 2);
    document_destroy(left.document);
}

TEST_F(MarkdownViewer, FailedLoadsKeepTheDocumentAndSayWhy) {
    start(markdown_viewer_markup());
    const std::string good = write("good.md", "# Good\n");
    testing::internal::CaptureStdout();
    on_markdown_file_chosen(good, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded (finder): " + good + "\n");
    EXPECT_EQ(status(), "Loaded (finder): " + good);
    EXPECT_EQ(ui->focus_manager.focused_widget, vxui_find_widget_by_name(ui, "markdown_view"))
        << "the picked document has the keys";
    // Kept to show that a failed load leaves the very same document object in place and not merely
    // an equal one.
    const MD_Document* shown = widget()->document;

    const std::string missing = (dir / "gone.md").string();
    struct Case {
        // The finder and the drop callback take their arguments in a different order. Lambdas
        // without captures convert to this plain function pointer, so one loop can drive both.
        void (*load)(const std::string& path);
        std::string status;
    };
    const Case cases[] = {
        {[](const std::string& p) { on_markdown_file_chosen(p, nullptr); }, "Failed to load: " + missing + " (No such file or directory)"},
        {[](const std::string& p) { on_markdown_file_dropped(nullptr, p); },
         "Failed to load dropped file: " + missing + " (No such file or directory)"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        c.load(missing);
        // The line on standard error is the same for both ways in; only the status label tells a
        // failed drop from a failed pick.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR: Failed to read markdown file: " + missing + " (No such file or directory)\n");
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(widget()->document, shown);
        EXPECT_EQ(widget()->source, "# Good\n");
    }
    testing::internal::CaptureStdout();
    // After the failures a good file still loads, now through the drop callback.
    on_markdown_file_dropped(nullptr, good);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded (drop): " + good + "\n");
}

// A document opened from the finder or dropped starts at its top and its
// left edge, wherever the one before it was scrolled to.
TEST_F(MarkdownViewer, ADocumentOpenedSecondStartsAtItsTop) {
    start(markdown_viewer_markup());
    std::string long_text = "# First\n\n";
    for (int i = 0; i < 80; ++i) long_text += "Paragraph " + std::to_string(i) + ".\n\n";
    const std::string first = write("first.md", long_text), second = write("second.md", "# Second\n\nShort.\n");
    testing::internal::CaptureStdout();
    on_markdown_file_chosen(first, nullptr);
    // Set directly, as nothing lays the document out here. Both offsets start away from zero, so
    // the checks below can only pass if opening the second document resets them.
    scroll() = 550;
    widget()->parent.box_model.scroll_x = 40;
    on_markdown_file_chosen(second, nullptr);
    EXPECT_EQ(scroll(), 0);
    EXPECT_EQ(widget()->parent.box_model.scroll_x, 0);
    // The same again through the drop callback, which has to reset the position too.
    scroll() = 300;
    on_markdown_file_dropped(nullptr, first);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scroll(), 0);
}

// A picked or dropped name that is not a regular file (a link to a device
// listed by the finder, a FIFO) or is too large fails at once with the
// reason; the document shown stays.
TEST_F(MarkdownViewer, PickedNamesThatAreNotDocumentsFailWithTheReason) {
    start(markdown_viewer_markup());
    const std::string good = write("good.md", "# Good\n");
    testing::internal::CaptureStdout();
    on_markdown_file_chosen(good, nullptr);
    testing::internal::GetCapturedStdout();
    const MD_Document* shown = widget()->document;

    const std::string zero = (dir / "notes.md").string();
    // The name ends in .md like a document's, so only a look at the file itself can turn it away.
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string fifo = (dir / "fifo.md").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifo_link = (dir / "fifo_link.md").string();
    // A link to a FIFO must fail like the FIFO itself, so the type that counts is that of the
    // link's target.
    std::filesystem::create_symlink(fifo, fifo_link);
    const std::string huge = (dir / "huge.md").string();
    // resize_file needs an existing file, so an empty one is made first. It is then grown to one
    // byte over the limit, the smallest size that must be refused.
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, MD_MAX_DOCUMENT_BYTES + 1);  // sparse: nothing is written
    const std::string too_large = "larger than " + std::to_string(MD_MAX_DOCUMENT_BYTES) + " bytes";
    const std::pair<std::string, std::string> cases[] = {
        {zero, "not a regular file"},
        {fifo, "not a regular file"},
        {fifo_link, "not a regular file"},
        {huge, too_large},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        on_markdown_file_chosen(path, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR: Failed to read markdown file: " + path + " (" + reason + ")\n");
        EXPECT_EQ(status(), "Failed to load: " + path + " (" + reason + ")");
        testing::internal::CaptureStderr();
        on_markdown_file_dropped(nullptr, path);
        // Ends the capture without checking the text; what matters for the drop is the wording of
        // the status label.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status(), "Failed to load dropped file: " + path + " (" + reason + ")");
        // Checked after every case, so a failure that replaced the document is pinned to the path
        // that caused it.
        EXPECT_EQ(widget()->document, shown);
        EXPECT_EQ(widget()->source, "# Good\n");
    }
}

TEST_F(MarkdownViewer, WithoutAMarkdownWidgetNothingIsShown) {
    // The first markup has no widget of the wanted name, the second has the name on a Label. The
    // two get different messages, and the second names the kind that was found.
    const struct {
        const char* markup;
        const char* error;
    } cases[] = {
        {"widget main: Window { widget status_label: Label { text: \"s\" } }",
         "ERROR: Could not find markdown_view widget!\n"},
        {"widget main: Window { widget markdown_view: Label { text: \"s\" } }",
         "ERROR: Widget 'markdown_view' is not a Markdown widget, kind: Label\n"},
    };
    for (const auto& c : cases) {
        if (ui) vxui_destroy(ui);
        markdown_program() = Markdown_Viewer_Program{};
        // Set again in each round, because replacing the record above also clears the options.
        markdown_program().options.markdown_path = write("doc.md", "# Doc\n");
        const std::string err = start(c.markup);
        // rfind with position 0 looks only at the start of the text, so this requires the lookup
        // error to come before everything else.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        // Both the start-up load and the sample document find no widget.
        EXPECT_NE(err.find("ERROR: No markdown widget!\nERROR: No markdown widget!\n"), std::string::npos) << err;
        // The widget pointer stays null also when the name exists with another kind, so a Label is
        // never handled as a Markdown widget.
        EXPECT_EQ(widget(), nullptr);
        EXPECT_FALSE(load_markdown_from_path("x.md", "drop"));
    }
}

TEST_F(MarkdownViewer, StartScrollIsClampedOnceTheDocumentIsLaidOut) {
    struct Case {
        float start, viewport, content, expected;
    };
    // The largest position is the content height less the viewport, and never below 0. With 400
    // and 1000 that is 600, so 900 becomes 600. With 400 and 300 the difference is negative, so
    // 120 becomes 0.
    const Case cases[] = {
        {120, 400, 1000, 120},
        {900, 400, 1000, 600},  // clamped to content height less viewport
        {120, 400, 300, 0},     // the document fits
        {-50, 400, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        if (ui) vxui_destroy(ui);
        markdown_program() = Markdown_Viewer_Program{};
        markdown_program().options.start_scroll = c.start;
        // Set by hand along with the value, since no command line is parsed here. This flag makes
        // a later update look at the position again.
        markdown_program().start_scroll_pending = true;
        start(markdown_viewer_markup());
        EXPECT_EQ(scroll(), c.start) << "set unclamped at load";
        // Not laid out yet: the position waits.
        lay_out(c.viewport, 0);
        // Both the box's content height and the document's own height are zero, which is how a
        // document without a layout looks. Clamping now would turn the wanted position into 0 and
        // lose it.
        widget()->document->total_height = 0;
        markdown_on_update(ui, nullptr);
        EXPECT_TRUE(markdown_program().start_scroll_pending);
        lay_out(c.viewport, c.content);
        // Throws away the requests left by start-up and the first update, so the last check sees
        // only what the next update asks for.
        redraw_requested();
        markdown_on_update(ui, nullptr);
        EXPECT_FALSE(markdown_program().start_scroll_pending);
        EXPECT_EQ(scroll(), c.expected);
        // Expected in every row, also in the first, where the position was already right and does
        // not change.
        EXPECT_TRUE(redraw_requested());
    }
}

TEST_F(MarkdownViewer, AutoScrollGoesDownAndUpAndRedrawsEveryMove) {
    markdown_program().options.auto_scroll = true;
    markdown_program().options.auto_scroll_speed = 24;
    start(markdown_viewer_markup());
    // The speed is used as pixels per update, with no clock involved, so the sequence below is
    // exact.
    lay_out(400, 460);  // 60 px to scroll
    std::vector<float> positions;
    for (int i = 0; i < 9; ++i) {
        // Cleared before each update, so the check after it proves that this very move set the
        // flag.
        widget()->parent.dirty_flags = 0;
        markdown_on_update(ui, nullptr);
        positions.push_back(scroll());
        EXPECT_TRUE(redraw_requested()) << "pass " << i;
        EXPECT_TRUE(widget()->parent.dirty_flags & vxui_bit(Dirty_Flag::Geometry)) << "pass " << i;
    }
    // A step that would pass an end stops at it and turns round: 48 + 24 = 72 becomes 60, then 36
    // and 12 follow, and 12 - 24 = -12 becomes 0 before the way down starts again.
    EXPECT_EQ(positions, (std::vector<float>{24, 48, 60, 36, 12, 0, 24, 48, 60}));

    // A document that fits: no move, no redraw, scrollbar flags cleared.
    lay_out(400, 300);
    // The loop ended at 60. With 300 pixels of content in a viewport of 400 there is no range
    // left, so the test starts this pass from the only valid position.
    scroll() = 0;
    widget()->scrollbar_hovered = widget()->scrollbar_dragging = true;
    markdown_on_update(ui, nullptr);
    EXPECT_EQ(scroll(), 0);
    EXPECT_FALSE(widget()->scrollbar_hovered || widget()->scrollbar_dragging);
    // The last round of the loop already cleared the request flags, so this reports only the pass
    // just made.
    EXPECT_FALSE(redraw_requested());
}

TEST_F(MarkdownViewer, DensityButtonsSetScaleThemeAndColours) {
    start(markdown_viewer_markup());
    struct Case {
        const char* button;
        VXUI_Theme_Variant variant;
        float scale;
        const char* status;
    };
    const Case cases[] = {
        {"density_regular_btn", VXUI_Theme_Variant::Regular, 1.3f, "Theme density (button): regular (scale 1.30x)"},
        {"density_compact_btn", VXUI_Theme_Variant::Compact, 1.0f, "Theme density (button): compact (scale 1.00x)"},
        {"density_comfortable_btn", VXUI_Theme_Variant::Comfortable, 1.6f,
         "Theme density (button): comfortable (scale 1.60x)"},
    };
    const char* const all[] = {"density_compact_btn", "density_regular_btn", "density_comfortable_btn"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Put back before each click, so that an expected scale of 1.3 or 1.6 cannot be left over
        // from an earlier button.
        view.ui_scale = 1.0f;
        // Any value other than zero will do for the key and the height; they are planted so that
        // the checks below can see them being cleared.
        widget()->layout_cache_key = 77;
        widget()->parent.box_model.content_height = 500;
        // Disabled by hand to show that the handler enables the button again. The loop at the end
        // checks all three buttons for this.
        vxui_get_button(ui, c.button)->parent.flags |= vxui_bit(Widget_Flag::Disabled);
        // A click reaches the handler the program registered under the name.
        ui->button_handlers.at(c.button)(c.button, ui->button_handler_userdata.at(c.button));
        EXPECT_FLOAT_EQ(view.ui_scale, c.scale);
        EXPECT_EQ(markdown_program().variant, c.variant);
        // The expected size comes from building the theme afresh for this variant, so the test
        // holds no font size of its own.
        EXPECT_EQ(theme_get_current()->metrics.font_size_body, theme_build_current(theme_builtin_by_name("swiss"), c.variant).metrics.font_size_body);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(widget()->layout_cache_key, 0u) << "the layout is dropped";
        EXPECT_EQ(widget()->parent.box_model.content_height, 0);
        // Inactive buttons take the muted colour, or the text colour at 60%
        // when the theme's muted colour is fully transparent.
        const VXUI_Color_Palette& p = theme_get_current()->palette;
        VXUI_Color muted = p.fg_muted;
        // The conversion to uint8_t drops the fraction; a full alpha of 255 gives 153.
        if (muted.alpha == 0) muted = {p.fg.red, p.fg.green, p.fg.blue, uint8_t(p.fg.alpha * 0.6f)};
        for (const char* name : all) {
            const VXUI_Button* b = vxui_get_button(ui, name);
            ASSERT_NE(b, nullptr);
            const VXUI_Color want = std::string(name) == c.button ? p.fg : muted;
            // Packed into one number each, so a single comparison covers the whole colour. Exactly
            // one button, the one clicked, is expected in the full text colour.
            EXPECT_EQ(vxui_color_pack(b->parent.fg_color), vxui_color_pack(want)) << name;
            EXPECT_TRUE(b->parent.box_model.explicit_flags & vxui_bit(Explicit_Property::Fg_Color)) << name;
            EXPECT_FALSE(b->parent.flags & vxui_bit(Widget_Flag::Disabled)) << name;
        }
    }
    // Asking for a button under the name of another kind of widget gives null rather than a
    // pointer of the wrong type.
    EXPECT_EQ(vxui_get_button(ui, "markdown_view"), nullptr);
}

// With the frame's record: the drop callback is installed, a capture asked
// for on the command line waits until the document is laid out and at its
// start scroll, and a new window size drops the layout.
TEST_F(MarkdownViewer, CaptureWaitsForThePositionedDocumentAndResizeDropsTheLayout) {
    auto app = std::make_unique<VX_Dev_App>();
    app->app.width = 1200;
    app->app.height = 800;
    app->screenshot_requested = true;
    markdown_program().options.start_scroll = 200;
    markdown_program().start_scroll_pending = true;
    // The start helper is not used here because it passes no frame record, and this test depends
    // on one.
    ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(markdown_viewer_markup(), ui));
    testing::internal::CaptureStderr();
    markdown_post_init(ui, app.get());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->on_drop_file_callback, on_markdown_file_dropped);
    // Start-up takes the request away, so that no frame drawn before the document is in place can
    // be captured.
    EXPECT_FALSE(app->screenshot_requested) << "held back at start-up";

    // The first pass finds nothing laid out: still held back.
    lay_out(700, 0);
    // As in the start scroll test, both heights must be zero for the document to count as not laid
    // out.
    widget()->document->total_height = 0;
    markdown_on_update(ui, app.get());
    EXPECT_FALSE(app->screenshot_requested);
    // Laid out: positioned, then captured.
    lay_out(700, 2000);
    markdown_on_update(ui, app.get());
    // The range is 2000 - 700 = 1300, so 200 stands unclamped. The same update that settles the
    // position also gives the capture request back, so the captured frame shows the right place.
    EXPECT_EQ(scroll(), 200);
    EXPECT_TRUE(app->screenshot_requested);
    EXPECT_FALSE(app->screenshot_captured);

    // The earlier updates have already seen 1200 by 800, so this one finds the size unchanged and
    // has to leave the planted key alone.
    widget()->layout_cache_key = 5;
    markdown_on_update(ui, app.get());
    EXPECT_EQ(widget()->layout_cache_key, 5u) << "same size: the layout stands";
    // Changing the width alone is enough to drop the layout; the height stays at 800.
    app->app.width = 900;
    markdown_on_update(ui, app.get());
    EXPECT_EQ(widget()->layout_cache_key, 0u);
    EXPECT_EQ(widget()->visible_end, -1);
    EXPECT_TRUE(ui->any_dirty);
}
