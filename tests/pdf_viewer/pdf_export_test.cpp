// The Markdown export: the file's layout, the text clean-up, the default
// output name, and refusing to write over the source document.
#include "pdf_viewer_fixture.h"

namespace {

std::string hello_text(const char* word) {
    return std::string(kLetterBox) + "BT /F1 20 Tf 72 700 Td (" + word + ") Tj ET\n";
}


}  // namespace

TEST_F(Viewer_Test, ExportWritesTitleAndPageTexts) {
    struct Case {
        std::vector<std::string> pages;
        std::string body;  // after the title line
    };
    const Case cases[] = {
        {{hello_text("Hello")}, "\n\nHello"},
        {{std::string(kLetterBox), hello_text("World")}, "\n\n## Page 2\n\nWorld"},
        {{hello_text("One"), hello_text("Two")}, "\n\n## Page 1\n\nOne\n\n## Page 2\n\nTwo"},
        {{std::string(kLetterBox) + "1 0 0 rg 10 10 50 50 re f\n"}, "\n\n_No extractable text found._"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "doc" + std::to_string(n++) + ".pdf";
        ASSERT_TRUE(make_pdf(dir, name, c.pages));
        ASSERT_TRUE(action_open_file(dir.file(name), false));
        on_export_markdown_click("export_markdown_btn", nullptr);
        const std::string md = dir.file(name.substr(0, name.size() - 4) + ".md");
        EXPECT_EQ(status(), "Exported markdown: " + md);
        EXPECT_EQ(read_text_file(md), "# " + dir.file(name) + c.body);
    }
}

TEST_F(Viewer_Test, ExportOverwritesAnOlderFileButNeverTheSource) {
    ASSERT_TRUE(make_pdf(dir, "a.pdf", {hello_text("Hello")}));
    write_text_file(dir.file("a.md"), std::string(4096, 'x'));
    ASSERT_TRUE(action_open_file(dir.file("a.pdf"), false));
    std::string written;
    ASSERT_TRUE(export_document_to_markdown_file(viewer()->document, dir.file("a.pdf"), "", &written));
    EXPECT_EQ(read_text_file(dir.file("a.md")), "# " + dir.file("a.pdf") + "\n\nHello");

    // Naming the open document as the output, directly or through a source
    // whose default output is its own name, fails and leaves it whole.
    const std::string before = read_text_file(dir.file("a.pdf"));
    EXPECT_FALSE(export_document_to_markdown_file(viewer()->document, dir.file("a.pdf"), dir.file("a.pdf"), &written));
    EXPECT_TRUE(written.empty());
    ASSERT_EQ(std::rename(dir.file("a.pdf").c_str(), dir.file("x.md").c_str()), 0);
    EXPECT_FALSE(export_document_to_markdown_file(viewer()->document, dir.file("x.md"), "", &written));
    EXPECT_EQ(read_text_file(dir.file("x.md")), before);
}

TEST_F(Viewer_Test, ExportFailuresAreReported) {
    on_export_markdown_click("export_markdown_btn", nullptr);
    EXPECT_EQ(status(), "Open a PDF before exporting markdown");
    ASSERT_TRUE(make_pdf(dir, "a.pdf", {hello_text("Hello")}));
    ASSERT_TRUE(action_open_file(dir.file("a.pdf"), false));
    std::string written = "stale";
    EXPECT_FALSE(
        export_document_to_markdown_file(viewer()->document, dir.file("a.pdf"), dir.file("no/such/dir.md"), &written));
    EXPECT_TRUE(written.empty());
    // The source's folder is not writable: the button reports the failure.
    ASSERT_EQ(std::system(("chmod a-w '" + dir.path + "'").c_str()), 0);
    std::remove(dir.file("a.md").c_str());
    on_export_markdown_click("export_markdown_btn", nullptr);
    const bool root = geteuid() == 0;  // root writes anyway
    EXPECT_EQ(status(), root ? "Exported markdown: " + dir.file("a.md") : "Markdown export failed");
    ASSERT_EQ(std::system(("chmod u+w '" + dir.path + "'").c_str()), 0);
}

TEST(PdfExportText, Normalization) {
    struct Case {
        std::string raw, clean;
    };
    const Case cases[] = {
        {"a \t b\r\n\r\n\r\n\r\nc", "a b\n\nc"},
        {"\n\n  lead", "lead"},
        {"line  \n  next", "line\nnext"},
        {"a\n\n\n\nb", "a\n\nb"},
        {"tail  \n\n", "tail"},
        {"  \t ", ""},
        {"x\xA0y", "x y"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> raw;
        for (unsigned char ch : c.raw) raw.push_back(ch);
        EXPECT_EQ(normalize_extracted_page_text(raw), c.clean) << c.raw;
    }
    EXPECT_EQ(normalize_extracted_page_text({0x41, 0x20AC, 0x1F600}), "A\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(PdfExportText, DefaultOutputPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"notes", "notes.md"},      {"/x.y/report", "/x.y/report.md"},
        {".pdf", "pdf_export.md"},  {"", "pdf_export.md"},
        {"  /tmp/a.pdf ", "/tmp/a.md"}, {"C:\\docs\\b.PDF", "C:\\docs\\b.md"},
        {"dir/.hidden", "dir/.md"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(default_output_path_for_pdf(in), out) << in;
}
