// The engine's memory blocks grow by a share of what they hold, so an array
// the engine grows by a fixed step moves a number of times that grows with
// the logarithm of its size; and a page with hundreds of thousands of glyphs
// in one text object draws and exports whole.
#include "pdf_engine_memory.h"
#include "pdf_fixture.h"
#include "pdf_viewer_state.h"

#include <algorithm>
#include <cstring>

TEST(PdfEngineMemory, GrowingByAFixedStepMovesRarely) {
    // The engine's glyph arrays grow by 36 entries of 24 bytes.
    constexpr size_t step = 36 * 24;
    void* block = pdf_engine_block_resize(nullptr, step);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, step);
    int grown = 0;
    size_t capacity = pdf_engine_block_capacity(block);
    for (size_t size = 2 * step; size <= 64 * 1024 * 1024; size += step) {
        block = pdf_engine_block_resize(block, size);
        ASSERT_NE(block, nullptr);
        if (pdf_engine_block_capacity(block) != capacity) grown += 1;
        capacity = pdf_engine_block_capacity(block);
        ASSERT_GE(capacity, size);
        static_cast<unsigned char*>(block)[size - 1] = 0x5A;
    }
    // 77,000 steps; a block sized to each request would move on every one.
    EXPECT_LE(grown, 40);
    const auto* bytes = static_cast<const unsigned char*>(block);
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[step - 1], 0x5A);

    // A small shrink keeps the block; a large one gives the memory back.
    void* same = pdf_engine_block_resize(block, capacity - step);
    EXPECT_EQ(same, block);
    block = pdf_engine_block_resize(same, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pdf_engine_block_capacity(block), 100u);
    EXPECT_EQ(static_cast<const unsigned char*>(block)[0], 0x5A);
    EXPECT_EQ(pdf_engine_block_resize(block, 0), nullptr);  // freed
    EXPECT_EQ(pdf_engine_block_resize(nullptr, SIZE_MAX), nullptr);
}

TEST(PdfEngineMemory, PageOfManyGlyphsDrawsAndExportsWhole) {
    // 400,000 one-point letters in one text object, over 200 lines.
    constexpr int lines = 200, per_line = 2000;
    std::string content = std::string(kLetterBox) + "0 g BT /F1 1 Tf 1.2 TL 20 770 Td\n";
    for (int i = 0; i < lines; ++i) content += "(" + std::string(per_line, 'a') + ") Tj T*\n";
    content += "ET\n";
    Pdf_Fixture_Dir dir;
    ASSERT_TRUE(make_pdf(dir, "many.pdf", {content}));
    PDF_Document* doc = document_open(dir.file("many.pdf"));
    ASSERT_NE(doc, nullptr);
    Render_Frame frame;
    ASSERT_TRUE(pdf_render_page_rgba(doc->handle, 0, 1.0f, 612, 792, &frame));
    // The block of letters (about 1,000 x 240 points, cut by the page's edge)
    // is grey ink across the page's width.
    int64_t inked = 0;
    for (int64_t y = 30; y < 250; ++y)
        for (int64_t x = 30; x < 600; ++x) inked += frame.pixels[size_t((y * frame.width + x) * 4)] < 250;
    EXPECT_GT(inked, 570 * 220 * 9 / 10);
    const std::string text = extract_page_text(doc, 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), lines * per_line);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), lines - 1);
    document_close(doc);
}
