// The Markdown export: the file's layout, the text clean-up, the default
// output name, and refusing to write over the source document.
#include "pdf_viewer_fixture.h"

#include "file_size_limit.h"
#include "unprivileged.h"
#include "pdf_writer.h"
#include "md_document.h"

#include <sys/stat.h>

#include <filesystem>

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
    // Root writes anyway, so the click is made as a user whom it stops.
    ASSERT_EQ(std::system(("chmod 0555 '" + dir.path + "'").c_str()), 0);
    std::remove(dir.file("a.md").c_str());
    EXPECT_EQ(run_unprivileged([&]() -> std::string {
                  on_export_markdown_click("export_markdown_btn", nullptr);
                  const std::string want = "Markdown export failed: Permission denied";
                  return status() == want ? "" : "status \"" + status() + "\", not \"" + want + "\"";
              }),
              "");
    ASSERT_EQ(std::system(("chmod 0700 '" + dir.path + "'").c_str()), 0);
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

// Text that annotations and form fields put on the page is exported with
// the page's own. The engine's scripting tool writes the file: a free-text
// comment and a text field whose typed value it draws.
TEST_F(Viewer_Test, ExportTakesTheTextOfAnnotationsAndFormFields) {
    const std::string script = dir.file("make.js");
    write_text_file(script, R"(var doc = new PDFDocument();
var helv = doc.addSimpleFont(new Font("Helvetica"), "Latin");
doc.insertPage(-1, doc.addPage([0, 0, 612, 792], 0, doc.addObject({Font: {Helv: helv}}),
                               "BT /Helv 14 Tf 72 720 Td (Body of the page) Tj ET"));
var page = doc.loadPage(0);
var note = page.createAnnotation("FreeText");
note.setRect([72, 600, 400, 640]);
note.setContents("Reviewer remark on the draft");
note.update();
var field = doc.addObject({Type: "Annot", Subtype: "Widget", FT: "Tx", T: "name", F: 4,
                           Rect: [72, 500, 300, 530], DA: "/Helv 12 Tf 0 g", P: doc.findPage(0)});
doc.findPage(0).get("Annots").push(field);
var root = doc.getTrailer().get("Root");
root.put("AcroForm", doc.newDictionary());
root.get("AcroForm").put("Fields", doc.newArray());
root.get("AcroForm").get("Fields").push(field);
root.get("AcroForm").put("DA", "/Helv 12 Tf 0 g");
root.get("AcroForm").put("DR", doc.newDictionary());
root.get("AcroForm").get("DR").put("Font", doc.newDictionary());
root.get("AcroForm").get("DR").get("Font").put("Helv", helv);
doc.save(")" + dir.file("stage.pdf") + R"(");
doc = new PDFDocument(")" + dir.file("stage.pdf") + R"(");
var widget = doc.loadPage(0).getWidgets()[0];
widget.setTextValue("Typed value");
widget.update();
doc.save(")" + dir.file("form.pdf") + R"(");
)");
    ASSERT_EQ(std::system(("cd '" + dir.path + "' && mutool run '" + script + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(action_open_file(dir.file("form.pdf"), false));
    const std::string text = extract_page_text(viewer()->document, 0);
    // As the engine's command-line tool reads it.
    EXPECT_EQ(text, "Body of the page\nReviewer remark on the draft\nTyped value");
}

// Characters beyond the first plane that a font's character map gives as
// UTF-16 pairs (a colour font's one glyph for a skin-toned thumb, one for a
// flag) are exported as their code points. A half that is not paired within
// its own glyph's entry is no character and is exported as U+FFFD, also when
// the next glyph gives the other half, from a character map or from a glyph
// name.
TEST_F(Viewer_Test, ExportMakesUtf16HalvesWholeCharactersOrReplacements) {
    Pdf_Writer w;
    const int cmap = w.add_stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                                      "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                      "7 beginbfchar <41> <D83DDC4DD83CDFFD> <43> <D83CDDEBD83CDDF7> <45> <0045>\n"
                                      "<48> <D800> <4C> <DC00> <52> <DC00D800> <54> <D83D0054>\n"
                                      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
    const std::string fonts = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                              Pdf_Writer::ref(cmap) +
                              " >> /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                              "/Differences [72 /uniD800 /uniDC00] >> >> >>";
    const std::string lines[] = {"/F1 24 Tf (A CE) Tj", "(HL) Tj", "(R) Tj", "(T) Tj", "/F2 24 Tf (HI) Tj"};
    std::string content = "BT 72 700 Td";
    for (const std::string& line : lines) content += " " + line + " 0 -40 Td";
    write_text_file(dir.file("halves.pdf"), w.one_page(612, 792, fonts, content + " ET"));
    ASSERT_TRUE(action_open_file(dir.file("halves.pdf"), false));
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(extract_page_text(viewer()->document, 0),
              "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "E\n" + fffd + fffd + "\n" + fffd +
                  fffd + "\n" + fffd + "T\n" + fffd + fffd);

    // Halves reaching the clean-up are never joined, whatever their order.
    EXPECT_EQ(page_chars_to_raw_text({0xD800, 0xDC00, 'x'}), (std::vector<uint32_t>{0xD800, 0xDC00, 'x'}));
    EXPECT_EQ(normalize_extracted_page_text({0xD800, 0xDC00, 'x', 0xDC4D}), fffd + fffd + "x" + fffd);
}

// A file whose page tree claims 2147483647 pages and holds one, written as
// the engine's tools write it. The engine's command-line tool prints page 1,
// reports that it cannot find page 2 and stops: so does the export, with
// page 1 written, and the viewer offers one page.
TEST_F(Viewer_Test, PageThatCannotLoadEndsTheExportAndIsNotOffered) {
    ASSERT_TRUE(make_overcounted_pdf(dir, "bogus.pdf", hello_text("Hello")));
    const std::string bogus = dir.file("bogus.pdf");
    ASSERT_TRUE(action_open_file(bogus, false));
    EXPECT_EQ(viewer()->page_count, 1);
    EXPECT_EQ(status(), "Opened PDF: 1 pages. Preparing first render...");
    viewer_step_page(viewer(), +1);
    EXPECT_EQ(viewer()->current_page, 0);

    std::string written, why;
    EXPECT_FALSE(export_document_to_markdown_file(viewer()->document, bogus, "", &written, &why));
    EXPECT_EQ(written, dir.file("bogus.md"));
    EXPECT_EQ(why, "stopped at page 2, which could not be loaded");
    EXPECT_EQ(read_text_file(dir.file("bogus.md")), "# " + bogus + "\n\n## Page 1\n\nHello");
    on_export_markdown_click("export_markdown_btn", nullptr);
    EXPECT_EQ(status(), "Markdown export failed: " + why);

    // Pages that do load are all offered, the last one included.
    ASSERT_TRUE(make_pdf(dir, "three.pdf", {hello_text("A"), hello_text("B"), hello_text("C")}));
    ASSERT_TRUE(action_open_file(dir.file("three.pdf"), false));
    EXPECT_EQ(viewer()->page_count, 3);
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

// What lies at the output name is never written through: a link unpacked
// with the PDF, a FIFO, a folder. A write that stops part-way leaves the
// earlier export whole. The status says why.
TEST_F(Viewer_Test, ExportNeverWritesThroughWhatLiesAtTheOutput) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(make_pdf(dir, "a.pdf", {hello_text("Hello")}));
    ASSERT_TRUE(action_open_file(dir.file("a.pdf"), false));
    write_text_file(dir.file("bashrc"), "the user's own file\n");
    struct Case {
        const char* what;
        void (*plant)(const std::string& at, const std::string& victim);
        const char* status;
    };
    const Case cases[] = {
        {"a link", [](const std::string& at, const std::string& victim) { fs::create_symlink(victim, at); },
         "Markdown export failed: the output is a symbolic link"},
        {"a FIFO", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "Markdown export failed: the output is not a regular file"},
        {"a folder", [](const std::string& at, const std::string&) { fs::create_directory(at); },
         "Markdown export failed: the output is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("a.md"));
        c.plant(dir.file("a.md"), dir.file("bashrc"));
        on_export_markdown_click("export_markdown_btn", nullptr);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(read_text_file(dir.file("bashrc")), "the user's own file\n");
    }
    fs::remove_all(dir.file("a.md"));

    write_text_file(dir.file("a.md"), "x");
    {
        File_Size_Limit full_disk(0);
        ASSERT_TRUE(full_disk.active());
        on_export_markdown_click("export_markdown_btn", nullptr);
    }
    EXPECT_EQ(status(), "Markdown export failed: File too large");
    EXPECT_EQ(read_text_file(dir.file("a.md")), "x");
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) entries += e.path().filename().string().rfind("a.md", 0) == 0;
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside the output";
}

namespace {

// The text a reader sees when the Markdown is shown, with white space runs
// made one space, and whether anything in it was taken as markup.
struct Shown {
    std::string text;
    bool markup = false;
};

void collect(const MD_Block* b, Shown* out) {
    if (b->kind != MD_Block_Kind::Document && b->kind != MD_Block_Kind::Paragraph) out->markup = true;
    for (const MD_Span& span : b->spans) out->markup = out->markup || span.kind != MD_Span_Kind::Normal;
    out->text += b->text;
    out->text += ' ';
    for (const MD_Block* child : b->children) collect(child, out);
}

std::string one_space(std::string_view s) {
    std::string out;
    for (char c : s) {
        const bool space = c == ' ' || c == '\n';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out.push_back(space ? ' ' : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

TEST(PdfExportText, PageTextReadsBackAsThePageDid) {
    const char* pages[] = {
        "# 1 * 2 * 3 = 6",
        "[click](https://x.invalid) and ![img](y.png)",
        "- not a list\n+ nor this\n* nor this",
        "1. first\n2) second\n10. tenth",
        "> not a quote",
        "a | b | c\n--- | ---\n1 | 2",
        "`code` _under_ **bold** ~~gone~~ ~one~",
        "<b>html</b> &amp; &copy; &#65; <https://x.invalid>",
        "C:\\path\\*.pdf and a \\ alone",
        "see www.example.com, https://example.com/x or mail@example.com",
        "Title\n===",
        "Text\n---",
        "***\n___",
        "[ ] task\n[x] done",
        "plain words stay plain",
    };
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        const std::string markdown = escape_page_text_for_markdown(page);
        MD_Document* doc = parse_document(markdown);
        ASSERT_NE(doc, nullptr);
        Shown shown;
        collect(doc->root, &shown);
        document_destroy(doc);
        EXPECT_FALSE(shown.markup) << markdown;
        EXPECT_EQ(one_space(shown.text), one_space(page)) << markdown;
    }
    EXPECT_EQ(escape_page_text_for_markdown("plain words stay plain"), "plain words stay plain");
}
