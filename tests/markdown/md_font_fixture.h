// The built fonts, published for the Markdown measurer and line breaker.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "md_layout.h"
#include "text_measure_procs.h"

// Loads the fonts from the build named by VX_BUILD_DIR for each test and publishes a table of them
// to the Markdown measurer; the published pointers refer to members here, so teardown withdraws
// them before destroying the fonts.
class Md_Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        font_system_destroy(nullptr);
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        font_system_init_registry(Font_Scheme_Mode::Full);
        table = md_font_table_from_roles();
        markdown_measure_publish(&table, &map);
    }
    void TearDown() override {
        markdown_measure_publish(nullptr, nullptr);
        font_system_destroy(&map);
    }
    Font_Texture_Map map;
    Markdown_Font_Table table;
};
