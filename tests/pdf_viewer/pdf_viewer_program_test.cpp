// The viewer program's own options, its markup, the start-up document, the
// wheel and the held-back screenshot.
#include "userspace_options.h"
#include "pdf_viewer_fixture.h"
#include "pdf_viewer_program.h"
#include "vxui_label_text.h"
#include "vxui_markup_load.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        const size_t j = std::min(line.find(' ', i), line.size());
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

}  // namespace

TEST(PdfViewerOptions, DocumentAndExport) {
    struct Case {
        const char* args;
        const char* path;
        bool export_requested;
        const char* output;
    };
    const Case cases[] = {
        {"-theme gruvbox doc.pdf", "doc.pdf", false, ""},
        {"--pdf=a.pdf b.pdf", "a.pdf", false, ""},
        {"-file a.pdf b.pdf", "a.pdf", false, ""},
        {"--pdf= b.pdf", "", false, ""},  // an empty value: no path, and no bare one looked for
        {"--export-markdown doc.pdf", "", true, "doc.pdf"},
        {"doc.pdf --export-markdown", "doc.pdf", true, ""},
        {"doc.pdf --export-markdown -theme x", "doc.pdf", true, ""},
        {"doc.pdf -export-markdown=out.md", "doc.pdf", true, "out.md"},
        {"--export-markdown", "", true, ""},
        {"-theme -x doc.pdf", "doc.pdf", false, ""},
        {"-theme -x y doc.pdf", "y", false, ""},
        {"-verbose doc.pdf", "doc.pdf", false, ""},
        {"-- -odd.pdf", "-odd.pdf", false, ""},
        {"--", "", false, ""},
        // The device layer's options keep their values away from the path.
        {"-run-for-frames 5 doc.pdf", "doc.pdf", false, ""},
        {"-run-for-frames abc doc.pdf", "abc", false, ""},  // only an integer is its value
        {"-gpu software -present fifo doc.pdf", "doc.pdf", false, ""},
        {"-log-level 2 -profile small doc.pdf", "doc.pdf", false, ""},
        {"-scheme-script s.ss doc.pdf", "doc.pdf", false, ""},  // the frame's own
    };
    for (const Case& c : cases) {
        const Pdf_Viewer_Options o = pdf_viewer_parse_options(split(c.args), userspace_option_consumes_value);
        EXPECT_EQ(o.initial_path, c.path) << c.args;
        EXPECT_EQ(o.export_requested, c.export_requested) << c.args;
        EXPECT_EQ(o.export_output_path, c.output) << c.args;
    }
}

TEST(PdfViewerOptions, PathOptionWithoutValue) {
    testing::internal::CaptureStderr();
    const Pdf_Viewer_Options o = pdf_viewer_parse_options({"-x", "--pdf"}, userspace_option_consumes_value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: --file/--pdf requires a path argument\n");
    EXPECT_EQ(o.initial_path, "");
}

TEST(PdfViewerMarkup, ParsesWithEveryWidgetTheProgramLooksUp) {
    VXUI_State* ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(pdf_viewer_markup(), ui));
    const std::pair<const char*, VXUI_WidgetKind> expected[] = {
        {"status_label", VXUI_WidgetKind::Label},   {"export_markdown_btn", VXUI_WidgetKind::Button},
        {"prev_btn", VXUI_WidgetKind::Button},      {"next_btn", VXUI_WidgetKind::Button},
        {"viewer_area", VXUI_WidgetKind::VBox},     {"page_image", VXUI_WidgetKind::Image},
        {"directory_finder", VXUI_WidgetKind::FuzzyFinder}, {"file_finder", VXUI_WidgetKind::FuzzyFinder},
    };
    for (const auto& [name, kind] : expected) EXPECT_GE(vxui_find_widget_by_name(ui, name, kind), 0) << name;
    vxui_destroy(ui);
}

TEST_F(Viewer_Test, StartUpDocumentThatCannotBeShownIsNamed) {
    write_text_file(dir.file("garbage.pdf"), "this is not a PDF at all\n");
    // Beyond repair: the engine reads a file whose page tree is empty.
    write_text_file(dir.file("nopages.pdf"),
                    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                    "trailer << /Root 1 0 R >>\n%%EOF\n");
    for (const std::string name : {"missing.pdf", "garbage.pdf", "nopages.pdf"}) {
        EXPECT_FALSE(pdf_open_start_document(dir.file(name)));
        EXPECT_EQ(status(), "Failed to load: " + dir.file(name));
    }
    ASSERT_TRUE(make_pdf(dir, "two.pdf", {kLetterBox, kLetterBox}));
    EXPECT_TRUE(pdf_open_start_document(dir.file("two.pdf")));
    EXPECT_EQ(status(), "Opened PDF: 2 pages. Preparing first render...");
}

// A file picked in the finder that does not open says why at once, as the
// command line's open does, and the page of the document it replaced
// leaves the screen (that document is closed).
TEST_F(Viewer_Test, APickedFileThatDoesNotOpenSaysWhyAtOnce) {
    ASSERT_TRUE(make_pdf(dir, "two.pdf", {kLetterBox, kLetterBox}));
    write_text_file(dir.file("garbage.pdf"), "this is not a PDF at all\n");
    ASSERT_EQ(std::system(("mutool clean -E aes-256 -U user -O owner '" + dir.file("two.pdf") + "' '" +
                           dir.file("locked.pdf") + "' 2>/dev/null")
                              .c_str()),
              0);
    const VXUI_UIIndex image = vxui_find_widget_by_name(ui, "page_image", VXUI_WidgetKind::Image);
    pdf_app().page_image =
        vxui_pool_get_image_ptr(&ui->widgets.pool, vxui_tree_get_handle_ptr(&ui->widgets, image)->concrete_object_index);
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"locked.pdf", "Password required or incorrect password"},
                          Case{"garbage.pdf", "File is not a valid PDF or is corrupted"},
                          Case{"missing.pdf", "File not found or could not be opened"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(action_open_file(dir.file("two.pdf"), false));
        // As a shown page would leave it (no texture: there is no device).
        pdf_app().page_image->is_loaded = true;
        on_pdf_file_chosen(dir.file(c.name), nullptr);
        EXPECT_EQ(status(), "Failed to load: " + dir.file(c.name) + ": " + c.reason);
        EXPECT_FALSE(pdf_app().page_image->is_loaded) << "the old page is not left on screen";
        EXPECT_EQ(viewer()->document, nullptr);
    }
}

TEST(PdfViewerWheel, AmountsGatherAcrossEventsAndTurnWholePages) {
    Viewer_State v;
    v.page_count = 10;
    v.current_page = 5;
    float acc = 0;
    EXPECT_FALSE(pdf_wheel_turn_pages(&v, &acc, 1.5f));
    EXPECT_TRUE(pdf_wheel_turn_pages(&v, &acc, 1.5f));
    EXPECT_EQ(v.current_page, 4);
    EXPECT_FLOAT_EQ(acc, 0.0f);
    EXPECT_TRUE(pdf_wheel_turn_pages(&v, &acc, -7.0f));
    EXPECT_EQ(v.current_page, 6);
    EXPECT_FLOAT_EQ(acc, -1.0f);
    // Steps past the ends still use up their amount.
    v.current_page = 0;
    acc = 0;
    EXPECT_FALSE(pdf_wheel_turn_pages(&v, &acc, 9.5f));
    EXPECT_FLOAT_EQ(acc, 0.5f);
    Viewer_State empty;
    EXPECT_FALSE(pdf_wheel_turn_pages(&empty, &acc, -30.0f));
}

TEST(PdfViewerScreenshot, HeldBackUntilTheFirstPageOrTheBudgetRunsOut) {
    // Ready on the 5th pass: requested on the 7th (the third ready pass).
    Pdf_Screenshot_Hold hold{3, true, 300};
    int requested_at = 0;
    for (int pass = 1; pass <= 20 && !requested_at; ++pass)
        if (pdf_screenshot_hold_pass(&hold, pass >= 5)) requested_at = pass;
    EXPECT_EQ(requested_at, 7);
    EXPECT_FALSE(pdf_screenshot_hold_pass(&hold, true));  // once only

    // Never ready: the budget runs out on pass 300, the request comes two
    // passes later.
    hold = Pdf_Screenshot_Hold{3, true, 300};
    requested_at = 0;
    for (int pass = 1; pass <= 1000 && !requested_at; ++pass)
        if (pdf_screenshot_hold_pass(&hold, false)) requested_at = pass;
    EXPECT_EQ(requested_at, 302);

    // Not waiting for a document (none given, or its open failed).
    hold = Pdf_Screenshot_Hold{3, false, 300};
    EXPECT_FALSE(pdf_screenshot_hold_pass(&hold, false));
    EXPECT_FALSE(pdf_screenshot_hold_pass(&hold, false));
    EXPECT_TRUE(pdf_screenshot_hold_pass(&hold, false));
}
