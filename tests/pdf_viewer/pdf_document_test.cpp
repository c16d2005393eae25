// Opening, closing and stepping through documents, and the texts a failed
// open leaves in the status line.
#include "pdf_viewer_fixture.h"

#include <sys/stat.h>

namespace {

// Returns the path of a PDF whose pages read "Page 1" to "Page 3". The check inside is EXPECT_TRUE
// because the ASSERT macros can't be used in a function that returns a value. If writing fails,
// the path still comes back and the caller's open then fails too.
std::string three_pages(const Pdf_Fixture_Dir& dir) {
    std::vector<std::string> pages;
    for (int i = 1; i <= 3; ++i)
        pages.push_back(std::string(kLetterBox) + "BT /F1 20 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET\n");
    EXPECT_TRUE(make_pdf(dir, "three.pdf", pages));
    return dir.file("three.pdf");
}

}  // namespace

TEST_F(Viewer_Test, FailedOpensReportTheEngineErrorAndLeaveNothingOpen) {
    const std::string good = three_pages(dir);
    write_text_file(dir.file("garbage.pdf"), "this is not a PDF at all\n");
    write_text_file(dir.file("empty.pdf"), "");
    // Encrypts a copy of the good file with a user password, so opening it without one must fail.
    // This needs mutool on the PATH. The test stops here if the command fails, since without the
    // file the last case would report code 2 instead of 4.
    ASSERT_EQ(std::system(("mutool clean -E aes-256 -U user -O owner '" + good + "' '" + dir.file("locked.pdf") +
                           "' 2>/dev/null").c_str()),
              0);
    struct Case {
        std::string path;
        int code;
        const char* text;
    };
    // Code 2 stands for a path that gives no file to read, a folder included. Code 3 stands for a
    // file that is there but holds no PDF, which takes in the empty one.
    const Case cases[] = {
        {dir.file("missing.pdf"), 2, "File not found or could not be opened"},
        {dir.path, 2, "File not found or could not be opened"},  // a folder
        {dir.file("garbage.pdf"), 3, "File is not a valid PDF or is corrupted"},
        {dir.file("empty.pdf"), 3, "File is not a valid PDF or is corrupted"},
        {dir.file("locked.pdf"), 4, "Password required or incorrect password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(action_open_file(good, false));  // something open, to see it closed
        EXPECT_FALSE(action_open_file(c.path, true));
        // For the first case this makes "Open failed: File not found or could not be opened
        // (code=2)".
        const std::string expected = std::string("Open failed: ") + c.text + " (code=" + std::to_string(c.code) + ")";
        EXPECT_EQ(status(), expected);
        EXPECT_EQ(viewer()->last_error, expected);
        EXPECT_EQ(viewer()->document, nullptr);
        EXPECT_EQ(viewer()->page_count, 0);
        // Zero users means that the document opened just before and the failed attempt have both
        // let go of the engine.
        EXPECT_EQ(pdf_engine_user_count(), 0);
    }
}

TEST_F(Viewer_Test, OpenWithoutRenderingWaitsForTheUpdatePass) {
    const std::string path = three_pages(dir);
    // Set by hand so that the check for false below proves that opening cleared it.
    pdf_app().page_ready = true;
    ASSERT_TRUE(action_open_file("  " + path + "\t\n", false));
    EXPECT_EQ(status(), "Opened PDF: 3 pages. Preparing first render...");
    EXPECT_EQ(viewer()->current_path, path);  // trimmed
    EXPECT_EQ(viewer()->page_count, 3);
    EXPECT_EQ(viewer()->current_page, 0);
    EXPECT_TRUE(viewer()->needs_render);
    EXPECT_FALSE(pdf_app().page_ready);
    EXPECT_EQ(pdf_engine_user_count(), 1);
}

TEST_F(Viewer_Test, BlankPathChangesNothing) {
    const std::string path = three_pages(dir);
    ASSERT_TRUE(action_open_file(path, false));
    // The last entry is a no-break space and an ideographic space in UTF-8, so trimming must know
    // more than ASCII blanks.
    for (const char* blank : {"", "   ", "\t \n", "\xC2\xA0\xE3\x80\x80"}) {
        EXPECT_FALSE(action_open_file(blank, false));
        EXPECT_EQ(status(), "Enter a PDF path first");
        // The blank path has to be refused before the open document is closed, or this pointer
        // would be null.
        ASSERT_NE(viewer()->document, nullptr);
        EXPECT_EQ(viewer()->current_path, path);
    }
}

TEST_F(Viewer_Test, ReopeningRestartsTheEngine) {
    const std::string path = three_pages(dir);
    // The start count may already be above zero here, so only the difference is compared.
    const int64_t starts = pdf_engine_start_count();
    ASSERT_TRUE(action_open_file(path, false));
    ASSERT_TRUE(action_open_file(path, false));
    // Two starts for two opens mean that the second open did not reuse the running engine.
    EXPECT_EQ(pdf_engine_start_count(), starts + 2);
    EXPECT_EQ(pdf_engine_user_count(), 1);
    viewer_state_destroy(pdf_app().viewer);
    pdf_app().viewer = nullptr;
    EXPECT_EQ(pdf_engine_user_count(), 0);
    // Replaces the destroyed viewer so that the null pointer does not outlast the test.
    pdf_app().viewer = viewer_state_create();
}

TEST_F(Viewer_Test, SteppingStaysWithinTheDocumentAndRendersOnlyOnChange) {
    const std::string path = three_pages(dir);
    ASSERT_TRUE(action_open_file(path, false));
    // Opening without rendering leaves this true. It is cleared so that the check after the
    // refused step shows that the step did not set it again.
    viewer()->needs_render = false;
    viewer_step_page(viewer(), -1);  // already on the first page
    EXPECT_EQ(viewer()->current_page, 0);
    EXPECT_EQ(viewer()->frame.width, 0);
    EXPECT_FALSE(viewer()->needs_render);
    viewer_step_page(viewer(), +1);
    EXPECT_EQ(viewer()->current_page, 1);
    // Rendered (no running application, so nothing was uploaded).
    EXPECT_EQ(viewer()->frame.width, 1);
    EXPECT_FALSE(viewer()->needs_render);
    viewer_step_page(viewer(), +1);
    // Empties the frame left by drawing the last page, so a width still at 0 shows that the next
    // step drew nothing.
    viewer()->frame = Render_Frame{};
    viewer_step_page(viewer(), +1);  // past the last page
    EXPECT_EQ(viewer()->current_page, 2);
    EXPECT_EQ(viewer()->frame.width, 0);
}

TEST_F(Viewer_Test, RenderNowWithoutARunningApplicationSaysSo) {
    const std::string path = three_pages(dir);
    const VXUI_UIIndex image = vxui_find_widget_by_name(ui, "page_image", VXUI_WidgetKind::Image);
    // Goes from the widget's tree index to its handle, and from there to the image object in the
    // pool. With the image set, the missing application state is what stops the open call.
    pdf_app().page_image =
        vxui_pool_get_image_ptr(&ui->widgets.pool, vxui_tree_get_handle_ptr(&ui->widgets, image)->concrete_object_index);
    EXPECT_FALSE(action_open_file(path, true));
    EXPECT_EQ(status(), "Internal error: app render state missing");
    EXPECT_FALSE(viewer()->needs_render);  // the page itself was rendered
    EXPECT_EQ(viewer()->frame.width, 1);   // before the first layout the area is 1 x 1
}

TEST_F(Viewer_Test, CloseResetsEverything) {
    const std::string path = three_pages(dir);
    ASSERT_TRUE(action_open_file(path, false));
    // Moves off page 0 and fills the frame, and the next line plants an error. Otherwise several
    // checks below would pass on values that were never changed.
    viewer_step_page(viewer(), +1);
    viewer()->last_error = "x";
    action_close_file(viewer());
    EXPECT_EQ(viewer()->document, nullptr);
    EXPECT_EQ(viewer()->page_count, 0);
    EXPECT_EQ(viewer()->current_page, 0);
    EXPECT_TRUE(viewer()->last_error.empty());
    EXPECT_TRUE(viewer()->current_path.empty());
    EXPECT_TRUE(viewer()->frame.pixels.empty());
    EXPECT_FALSE(viewer()->needs_render);
    EXPECT_EQ(pdf_engine_user_count(), 0);
}

TEST_F(Viewer_Test, DocumentWithoutPagesOpensButIsNeverRendered) {
    // A hand-written file whose page tree is empty.
    write_text_file(dir.file("nopages.pdf"),
                    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                    "trailer << /Root 1 0 R >>\n%%EOF\n");
    // The file has no cross-reference table, so the engine must find the objects by itself.
    // Opening succeeds because no page is asked for.
    ASSERT_TRUE(action_open_file(dir.file("nopages.pdf"), false));
    EXPECT_EQ(viewer()->page_count, 0);
    EXPECT_FALSE(document_render_page_fit_rgba());
    // The same file now gives false, because this call also asks for a render and there is no page
    // to draw.
    EXPECT_FALSE(action_open_file(dir.file("nopages.pdf"), true));
    EXPECT_TRUE(viewer()->frame.pixels.empty());
}

TEST_F(Viewer_Test, PageTooLargeToDrawFailsWithoutTheBitmap) {
    // Without a page area a page is drawn at 96 pixels per inch; a page box
    // of a few kilometres must not ask for gigabytes.
    ASSERT_TRUE(make_pdf(dir, "huge.pdf", {"%%MediaBox 0 0 9000000 9000000\n0 g 0 0 10 10 re f\n"}));
    ASSERT_TRUE(action_open_file(dir.file("huge.pdf"), false));
    // Zero sizes select the 96 pixels per inch path. Each side would be 9000000 / 72 * 96 =
    // 12,000,000 pixels, or about 576 terabytes at 4 bytes a pixel.
    viewer()->viewport_width = 0;
    viewer()->viewport_height = 0;
    EXPECT_FALSE(document_render_page_fit_rgba());
    EXPECT_TRUE(viewer()->frame.pixels.empty());
    EXPECT_TRUE(viewer()->needs_render);  // tried again once the page area is known
    EXPECT_EQ(status(), "Render failed: Page not found or page content error (code=6)");
    viewer()->viewport_width = 300;
    viewer()->viewport_height = 300;
    EXPECT_FALSE(document_render_page_fit_rgba());  // no page image here; the page itself was drawn
    // The page is square, so fitted to a 300 x 300 area it fills the whole width.
    EXPECT_EQ(viewer()->frame.width, 300);
    EXPECT_FALSE(viewer()->needs_render);
}

TEST(PdfErrorText, CodesOutsideTheTableAreUnrecognized) {
    EXPECT_STREQ(pdf_error_text(0), "No error");
    EXPECT_STREQ(pdf_error_text(5), "Unsupported PDF security scheme");
    EXPECT_STREQ(pdf_error_text(8), "XFA layout error");
    // 9 is the first code past the table. The largest 32-bit value below would turn into -1 if the
    // code were handled as a signed int, and would then slip past a check of the upper end alone.
    EXPECT_STREQ(pdf_error_text(9), "Unrecognized PDFium error");
    EXPECT_STREQ(pdf_error_text(0xFFFFFFFFu), "Unrecognized PDFium error");
}
