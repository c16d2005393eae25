// Damaged files never take the viewer down: a fixed-seed loop of byte flips,
// cuts and splices over a real document, each opened, rendered and exported.
#include "pdf_fixture.h"
#include "pdf_viewer_state.h"

#include <cstdint>

namespace {

struct Lcg {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(s >> 33);
    }
};

std::string mutate(const std::string& base, Lcg& rng) {
    std::string out = base;
    switch (rng.next() % 4) {
        case 0:  // flip a handful of bytes
            for (int i = 0; i < 1 + int(rng.next() % 16); ++i) out[rng.next() % out.size()] ^= char(1 + rng.next() % 255);
            break;
        case 1:  // cut the file short
            out.resize(rng.next() % out.size());
            break;
        case 2: {  // copy a stretch of the file over another place
            const size_t from = rng.next() % out.size(), to = rng.next() % out.size();
            const size_t len = std::min<size_t>({rng.next() % 256, out.size() - from, out.size() - to});
            out.replace(to, len, base.substr(from, len));
            break;
        }
        default:  // damage numbers: digits become other digits
            for (char& c : out)
                if (c >= '0' && c <= '9' && rng.next() % 20 == 0) c = char('0' + rng.next() % 10);
            break;
    }
    return out;
}

}  // namespace

TEST(PdfFuzz, DamagedFilesOpenOrFailCleanly) {
    Pdf_Fixture_Dir dir;
    ASSERT_EQ(std::system(("convert -size 8x8 gradient:red-blue '" + dir.file("img.png") + "'").c_str()), 0);
    const std::string page = std::string(kLetterBox) + "%%Image Im0 " + dir.file("img.png") +
                             "\n1 0 0 rg 100 600 100 100 re f\n0 0 1 RG 3 w 300 600 100 100 re S\n"
                             "0 1 0 rg 100 400 m 150 500 200 500 250 400 c f\n"
                             "q 50 0 0 50 400 400 cm /Im0 Do Q\n"
                             "q 72 72 200 200 re W n 0 g BT /F1 18 Tf 72 200 Td (Damaged files) Tj ET Q\n";
    ASSERT_TRUE(make_pdf(dir, "base.pdf", {page, page}));
    const std::string base = read_text_file(dir.file("base.pdf"));
    ASSERT_GT(base.size(), 200u);
    Lcg rng{20261218};
    int opened = 0, failed = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string path = dir.file("case.pdf");
        write_text_file(path, mutate(base, rng));
        PDF_Document* doc = document_open(path);
        if (doc == nullptr) {
            const uint32_t code = pdf_engine_last_error();
            EXPECT_TRUE(code >= 2 && code <= 6) << "case " << i << " code " << code;
            failed += 1;
        } else {
            opened += 1;
            for (int64_t p = 0; p < std::min<int64_t>(doc->page_count, 2); ++p) {
                Render_Frame frame;
                if (pdf_render_page_rgba(doc->handle, p, 1.0f, 300, 400, &frame)) {
                    EXPECT_EQ(frame.pixels.size(), size_t(frame.width * frame.height * 4));
                }
            }
            (void)convert_document_to_markdown(doc);
            document_close(doc);
        }
        ASSERT_EQ(pdf_engine_user_count(), 0) << "case " << i;
    }
    // Both outcomes occur, or the loop is not exercising anything.
    EXPECT_GT(opened, 0);
    EXPECT_GT(failed, 0);
}
