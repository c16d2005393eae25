// Block properties. Every block is accepted, but only a `model` block in a
// Grid or a Treemap has an effect: its fields choose and configure the
// widget's data model, which is made once, when the block closes.
#include "grid_interface_registry.h"
#include "vxui_parser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Blocks hold values as written; a NUL byte would cut a path short at the C
// interfaces the model hands it to.
bool refuse_nul_field(VXUI_Parse_Context* ctx, std::string_view field, std::string_view value, int64_t offset) {
    if (value.find('\0') == std::string_view::npos) return false;
    std::string message;
    message.append("Block field '").append(field).append("' contains a NUL byte");
    vxui_parser_error_at(ctx, offset, message);
    return true;
}

bool in_model_block(VXUI_Parse_Context* ctx) {
    return ctx->in_block && ctx->block_name == "model";
}

// The whole text must be a number: "30" gives 30, while "30s" fails because parsing ends before
// the s. On failure `out` is not written.
bool parse_whole_float(std::string_view text, float* out) {
    if (text.empty()) return false;
    const char* first = text.data();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double v = 0;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    *out = vxui_parser_to_float(v);
    return true;
}

// The shortest decimal form of a number.
std::string number_text(double value) {
    // 64 bytes hold the shortest form of any double, so the "0" below is only a fallback. 30.0
    // becomes "30".
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

// Texts made here must outlive the call: a model name is kept as a view.
std::string_view kept_text(VXUI_Parse_Context* ctx, const std::string& text) {
    // Without string storage the result is an empty view, so the field is handled as one with an
    // empty value.
    return ctx->string_arena ? vxui_string_arena_copy(ctx->string_arena, text) : std::string_view();
}

}  // namespace

void vxui_cb_begin_block_property(VXUI_Parse_Context* ctx, std::string_view name, int64_t) {
    if (!ctx) return;
    ctx->in_block = true;
    // Kept as a view, so the name's text must last until the block closes.
    ctx->block_name = name;
}

void vxui_cb_handle_block_field(VXUI_Parse_Context* ctx, std::string_view field, std::string_view value,
                                int64_t offset) {
    // Fields of other blocks end here, which is how those blocks are accepted without effect.
    if (!ctx || !in_model_block(ctx)) return;
    if (!vxui_parser_current_widget(ctx)) return;
    VXUI_WidgetPool* pool = &ctx->state->widgets.pool;
    if (ctx->current_kind == VXUI_WidgetKind::Treemap) {
        VXUI_Treemap* t = vxui_pool_get_treemap_ptr(pool, ctx->current_pool_index);
        if (!t) return;
        if (field == "refresh_seconds") {
            float seconds;
            // Text that is not a number as a whole, NaN and negative values leave the current
            // setting in place; 0 is accepted.
            if (parse_whole_float(value, &seconds) && !std::isnan(seconds) && seconds >= 0) t->refresh_seconds = seconds;
        } else if (field == "name") {
            if (refuse_nul_field(ctx, field, value, offset)) return;
            t->model_name.assign(ctx_store_string(ctx, value));
        }
        return;
    }
    if (ctx->current_kind == VXUI_WidgetKind::Grid) {
        VXUI_Grid* grid = vxui_pool_get_grid_ptr(pool, ctx->current_pool_index);
        // A Grid refuses a NUL in any field, since name and parameters all go to its model; a
        // Treemap checks only the name it stores.
        if (refuse_nul_field(ctx, field, value, offset)) return;
        // Made by the first accepted field and reused afterwards; a repeated parameter overwrites
        // its earlier value.
        if (!grid->model_params) grid->model_params = std::make_unique<Grid_Model_Params>();
        if (field == "name") {
            grid->model_name = ctx_store_string(ctx, value);
        } else {
            (*grid->model_params)[std::string(ctx_store_string(ctx, field))] = std::string(ctx_store_string(ctx, value));
        }
    }
}

// Creating the model here rather than field by field lets the name and the parameters come in any
// order. While the widget has no model name, nothing is created.
void vxui_cb_end_block_property(VXUI_Parse_Context* ctx) {
    if (!ctx) return;
    if (in_model_block(ctx) && vxui_parser_current_widget(ctx)) {
        VXUI_WidgetPool* pool = &ctx->state->widgets.pool;
        if (ctx->current_kind == VXUI_WidgetKind::Treemap) {
            VXUI_Treemap* t = vxui_pool_get_treemap_ptr(pool, ctx->current_pool_index);
            if (t && !t->model_name.empty()) vxui_treemap_model_load(t);
        } else if (ctx->current_kind == VXUI_WidgetKind::Grid) {
            VXUI_Grid* grid = vxui_pool_get_grid_ptr(pool, ctx->current_pool_index);
            if (!grid->model_name.empty()) {
                Grid_Registry_Result made =
                    grid_interface_registry_create(grid->model_name, grid->model_params.get());
                // A name the registry does not find leaves the grid's interface as it was.
                if (made.found) {
                    grid->interface = made.model;
                    // Runs after the model is attached, and only for a header height still
                    // negative, so a height of 0 or more is kept.
                    if (grid->hot.header_height < 0) grid_auto_header_height(grid);
                }
            }
        }
    }
    // Reset for every kind of block, so a field arriving outside a block fails the in_model_block
    // test.
    ctx->in_block = false;
    ctx->block_name = {};
}

void vxui_cb_set_block_field_string(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                    int64_t offset) {
    vxui_cb_handle_block_field(ctx, name, value, offset);
}

void vxui_cb_set_block_field_number(VXUI_Parse_Context* ctx, std::string_view name, std::string_view unit,
                                    int64_t offset, double value) {
    if (!ctx) return;
    // The unit is glued to the digits, so 12 with the unit px arrives as "12px"; without a unit
    // the text stays a plain number.
    std::string text = number_text(value);
    text.append(unit);
    vxui_cb_handle_block_field(ctx, name, kept_text(ctx, text), offset);
}

void vxui_cb_set_block_field_bool(VXUI_Parse_Context* ctx, std::string_view name, bool value, int64_t offset) {
    // Literals live for the whole program, so these need no kept_text copy.
    vxui_cb_handle_block_field(ctx, name, value ? "true" : "false", offset);
}

void vxui_cb_set_block_field_identifier(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                        int64_t offset) {
    vxui_cb_handle_block_field(ctx, name, value, offset);
}

void vxui_cb_set_block_field_color(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                   int64_t offset) {
    vxui_cb_handle_block_field(ctx, name, value, offset);
}

void vxui_cb_set_block_field_reference(VXUI_Parse_Context* ctx, std::string_view name, std::string_view target,
                                       int64_t offset) {
    if (!ctx) return;
    // The target rows arrives as "@rows"; the local string dies on return, hence the stored copy.
    std::string text = "@";
    text.append(target);
    vxui_cb_handle_block_field(ctx, name, kept_text(ctx, text), offset);
}
