// grid_model_dump --model NAME [--param k=v]... [--click COL]...
//
// Creates a model through the grid model registry, applies plain header
// clicks in order, and prints the table as the grid shows it: one line of
// column names, then every row in display order, cells formatted with the
// default grid style, separated by tabs.
#include "grid_interface_registry.h"
#include "grid_temp_text.h"
#include "vxui_grid.h"
#include "vxui_grid_cell_types.h"
#include "vxui_grid_defaults.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fputs("usage: grid_model_dump --model NAME [--param key=value]... [--click COLUMN]...\n", stderr);
    return 2;
}

// Tabs and line breaks inside a cell would break the table's shape.
void put_cell(std::string_view text) {
    for (char c : text) std::fputc(c == '\t' || c == '\n' || c == '\r' ? ' ' : c, stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string model_name;
    Grid_Model_Params params;
    std::vector<int64_t> clicks;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string_view value = argv[++i];
        if (arg == "--model") {
            model_name = value;
        } else if (arg == "--param") {
            size_t eq = value.find('=');
            if (eq == std::string_view::npos || eq == 0) return usage();
            params[std::string(value.substr(0, eq))] = std::string(value.substr(eq + 1));
        } else if (arg == "--click") {
            int64_t col = 0;
            auto r = std::from_chars(value.data(), value.data() + value.size(), col);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size()) return usage();
            clicks.push_back(col);
        } else {
            return usage();
        }
    }
    if (model_name.empty()) return usage();

    grid_register_widget_kinds();
    Grid_Registry_Result made = grid_interface_registry_create(model_name, &params);
    if (!made.found) {
        std::fprintf(stderr, "grid_model_dump: no model named \"%s\"\n", model_name.c_str());
        return 1;
    }
    Grid_Interface* m = made.model;
    if (!m || !m->core) {
        std::fprintf(stderr, "grid_model_dump: model \"%s\" could not be built\n", model_name.c_str());
        return 1;
    }
    for (int64_t col : clicks) {
        if (m->interaction && m->interaction->on_header_click) m->interaction->on_header_click(col, m->userdata);
    }

    const Grid_Core& core = *m->core;
    void* ud = m->userdata;
    int64_t columns = core.column_count ? core.column_count(Grid_Region::Body, ud) : 0;
    if (columns <= 0 && core.column_count) columns = core.column_count(Grid_Region::Column_Header, ud);
    int64_t rows = core.row_count ? core.row_count(Grid_Region::Body, ud) : 0;
    for (int64_t c = 0; c < columns; ++c) {
        if (c) std::fputc('\t', stdout);
        put_cell(core.get_column_name ? core.get_column_name(c, ud) : std::string_view{});
    }
    std::fputc('\n', stdout);
    Grid_Style_Interface* style = grid_default_style_interface();
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < columns; ++c) {
            if (c) std::fputc('\t', stdout);
            Grid_Cell_Value v = core.get_cell_value ? core.get_cell_value(r, c, ud) : Grid_Cell_Value{};
            Grid_Column_Type type = core.get_column_type ? core.get_column_type(c, ud) : Grid_Column_Type::Unknown;
            Grid_Cell_Context ctx{};
            ctx.row = r;
            ctx.col = c;
            ctx.mapped_row = r;
            Grid_Cell_Style s = style->get_cell_style(&ctx, &v, type, style->userdata);
            put_cell(grid_format_cell_value(&v, type, &s.format, nullptr));
        }
        std::fputc('\n', stdout);
        grid_temp_text_reset();
    }
    // Registry models live until the program ends, as in the programs.
    return 0;
}
