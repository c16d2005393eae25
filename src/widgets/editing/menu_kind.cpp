// Menus and menu items: the two kind rows, showing and closing the active
// menu, activating an item, the open menu's pointer and key rules, and the
// menu's own drawing in the modal layer.
//
// Three things differ from a plain reading of the menu rules, each to avoid
// a wrong result: the release of the right-button press that opened a
// context menu is not taken as a choice of the row under the pointer; after
// an activation only the menu that was activated is closed, so a handler that
// opened another menu keeps it; and a menu is moved back inside the window
// when it would stick out of it.
#include "editing_common.h"
#include "editing_rows.h"
#include "editing_widgets.h"
#include "vxui_editing_hooks.h"
#include "vxui_kinds.h"
#include "vx_app_view.h"

#include <algorithm>
#include <cmath>

using namespace editing;

namespace {

// A menu stores indices into the menu item pool, not the items themselves. A row outside the list,
// including the -1 that stands for no hovered row, gives null, so callers need a single test.
VXUI_MenuItem* item_at(VXUI_State* state, const VXUI_Menu* menu, int64_t row) {
    if (row < 0 || row >= static_cast<int64_t>(menu->items.size())) return nullptr;
    return &kind_record(state->widgets.pool.menuitems, menu->items[static_cast<size_t>(row)]);
}

// False for separators and for rows out of range alike, so the arrow keys and activation can pass
// an unchecked row.
bool selectable(VXUI_State* state, const VXUI_Menu* menu, int64_t row) {
    const VXUI_MenuItem* item = item_at(state, menu, row);
    return item && !item->is_separator;
}

// A bad index panics here instead of returning, so callers use the reference without a test of
// their own. An active_menu of -1 must therefore be ruled out before it gets this far.
VXUI_Menu& pool_menu(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (index < 0 || index >= pool->menus.size()) vxui_panic("menu_get: invalid index - active_menu not properly initialized?");
    return pool->menus[index];
}

// Call this after hovered_item has been stored: the geometry is rebuilt from that field.
void hover_changed(VXUI_State* state, VXUI_Menu* menu) {
    set_dirty(menu->parent, {Dirty_Flag::Geometry});
    request_redraw();
    notify_state(state);
}

// All four edges count as inside. With anchor_x 10 and a width of 100, x matches from 10 to 110.
// The size is passed in because the menu record holds only the anchor.
bool inside(const VXUI_Menu* menu, VXUI_Menu_Size size, float x, float y) {
    return x >= menu->anchor_x && x <= menu->anchor_x + size.width && y >= menu->anchor_y &&
           y <= menu->anchor_y + size.height;
}

// The open test has to come first, since active_menu is -1 when nothing is shown and is used below
// as a plain array index.
VXUI_Menu* open_menu(VXUI_State* state) {
    if (!vxui_menu_is_open(state)) return nullptr;
    return &state->widgets.pool.menus[state->active_menu];
}

// Activates a row, then closes the menu unless the activation already closed
// it or put another menu in its place.
void activate_and_close(VXUI_State* state, VXUI_Menu* menu, int64_t row) {
    // The index is worked out from the menu's place in the pool array, so the pointer must refer
    // to an element of that array and not to a copy. It is taken before any handler runs, to be
    // compared with active_menu afterwards. If menu 2 is activated and its handler shows menu 5,
    // active_menu is 5 and stays open; if the handler closed menu 2, active_menu is -1 and no
    // second close happens.
    const VXUI_UIIndex index = static_cast<VXUI_UIIndex>(menu - state->widgets.pool.menus.data());
    // A separator runs no handler, yet the menu is still closed below.
    if (selectable(state, menu, row)) menu_activate_item(state, menu, row);
    if (state->active_menu == index) menu_close_active(state);
}

// ---- Kind rows -----------------------------------------------------------------

VXUI_Size_Policies fixed_fixed() { return {VXUI_Size_Policy::Fixed, VXUI_Size_Policy::Fixed}; }
VXUI_Size_Policies expanding_fixed() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Fixed}; }

VXUI_Intrinsic_Size menu_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_Menu_Size s = menu_measure(pool, &pool_menu(pool, index));
    // The measured floats are capped before the narrowing cast, because converting a value beyond
    // the int16_t range is undefined. A height of 40000 is reported as 32767.
    return {static_cast<int16_t>(std::min(s.width, 32767.0f)), static_cast<int16_t>(std::min(s.height, 32767.0f))};
}

bool menu_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    const VXUI_Menu& m = pool_menu(pool, index);
    // A hidden menu is never hit, whatever anchor it kept from its last showing.
    return m.is_visible && inside(&m, menu_measure(pool, &m), x, y);
}

bool menu_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view, const VXUI_PropertyValue*) {
    // The record is not used; the lookup only applies the index check. No property of a menu can
    // be set by name, so the answer is false.
    pool_menu(pool, index);
    return false;
}

std::string menu_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_Menu& m = pool_menu(pool, index);
    return kind_format("Menu[items=%zu, visible=%s]", m.items.size(), kind_bool_name(m.is_visible));
}

Geometry_Snapshot menu_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme*,
                               Widget_Geometry_Context* ctx) {
    // Declaring and writing run the same builder, here with no slot, so the shapes announced match
    // those written later as long as the menu does not change in between.
    return kind_snapshot(bounds, menu_build_geometry(pool, &pool_menu(pool, index), nullptr, ctx, VXUI_MODE_DECLARE));
}

void menu_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                Widget_Geometry_Context* ctx) {
    if (!slot || !slot->valid || !snapshot) return;
    menu_build_geometry(pool, &pool_menu(pool, index), slot, ctx, VXUI_MODE_WRITE);
}

VXUI_MenuItem& item_record(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return kind_record(pool->menuitems, index); }

VXUI_Intrinsic_Size item_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_MenuItem& item = item_record(pool, index);
    // Measured at size 13, the size menu_build_geometry draws with. A label 60 wide gives an item
    // of 84 by 28.
    const float w = vxui_measure_text(item.text, VXUI_Font_Type::Body, 13, 0).width + 24;
    return {static_cast<int16_t>(std::min(w, 32767.0f)), 28};
}

bool item_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_MenuItem& item = item_record(pool, index);
    // Both properties are strings, so other types are refused before the name is looked at, and
    // the item stays as it was.
    if (!v || v->variant != VXUI_Property_Variant::String) return false;
    if (name == "text") item.text = v->string;
    else if (name == "id") item.id = v->string;
    else return false;
    return true;
}

std::string item_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_MenuItem& item = item_record(pool, index);
    return kind_format("MenuItem[text='%s', id='%s']", item.text.c_str(), item.id.c_str());
}

}  // namespace

Widget_Type_Entry menu_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::Menu;
    // This replaces the whole info block, so the individual assignments must come after it or they
    // would be lost.
    row.info = editing_row_info<VXUI_Menu>(offsetof(VXUI_WidgetPool, menus), "Menu", true);
    row.info.get_size_policy = fixed_fixed;
    row.info.get_intrinsic_size = menu_intrinsic_size;
    row.info.hit_test = menu_hit_test;
    row.info.set_property = menu_set_property;
    row.info.describe = menu_describe;
    row.protocol = {menu_declare, menu_write};
    return row;
}

Widget_Type_Entry menuitem_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::MenuItem;
    row.info = editing_row_info<VXUI_MenuItem>(offsetof(VXUI_WidgetPool, menuitems), "MenuItem", false);
    row.info.get_size_policy = expanding_fixed;
    row.info.get_intrinsic_size = item_intrinsic_size;
    // Items never take the pointer themselves: the menu works out the row from the position in
    // menu_row_at. Their protocol entries are empty for the same reason, as menu_build_geometry
    // draws the labels.
    row.info.hit_test = [](VXUI_WidgetPool*, VXUI_UIIndex, float, float) { return false; };
    row.info.set_property = item_set_property;
    row.info.describe = item_describe;
    row.protocol = {[](VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Rect bounds, const VXUI_Theme*,
                       Widget_Geometry_Context*) { return kind_snapshot(bounds, Geometry_Decl{}); },
                    [](VXUI_WidgetPool*, VXUI_UIIndex, const Geometry_Snapshot*, Geometry_Slot*,
                       Widget_Geometry_Context*) {}};
    return row;
}

// ---- Showing, closing, activating ------------------------------------------------

VXUI_Menu* menu_get(VXUI_State* state, VXUI_UIIndex index) { return &pool_menu(&state->widgets.pool, index); }

bool menu_show(VXUI_State* state, std::string_view name, float x, float y) {
    if (!state) return false;
    auto it = state->menu_definitions.find(std::string(name));
    // An unknown name returns before the close below, so a menu that is already open stays open.
    if (it == state->menu_definitions.end()) return false;
    // Closing an open menu also resets menu_opening_button, so a value stored before this call
    // would be lost.
    menu_close_active(state);
    VXUI_Menu* menu = menu_get(state, it->second);
    const VXUI_Menu_Size size = menu_measure(&state->widgets.pool, menu);
    if (const VX_App_View* app = vx_app_current(); app && app->swapchain_width > 0 && app->swapchain_height > 0) {
        const float scale = app->ui_scale > 0 ? app->ui_scale : 1.0f;
        // The swapchain size is divided by the scale to bring it into the menu's units. With 1600
        // pixels at scale 2 the window is 800 wide, so a menu 200 wide asked for at 700 is moved
        // to 600. The outer max wins for a menu larger than the window, which then starts at 0 and
        // keeps its first rows in view.
        x = std::max(0.0f, std::min(x, static_cast<float>(app->swapchain_width) / scale - size.width));
        y = std::max(0.0f, std::min(y, static_cast<float>(app->swapchain_height) / scale - size.height));
    }
    menu->anchor_x = x;
    menu->anchor_y = y;
    menu->is_visible = true;
    menu->hovered_item = -1;
    VXUI_WidgetBase& base = menu->parent;
    // The rectangle is set by hand from the moved anchor, so drawing and the pointer tests, which
    // use the anchor, agree.
    base.box_model.computed_rect = {x, y, size.width, size.height};
    kind_set_flag(base, Widget_Flag::Hidden, false);
    base.render_layer = VXUI_Render_Layer::Modal;
    set_dirty(base, {Dirty_Flag::Geometry});
    request_redraw();
    // Stored before notify_state, so the state already names the new menu when the notice goes
    // out.
    state->active_menu = it->second;
    notify_state(state);
    return true;
}

void menu_close_active(VXUI_State* state) {
    // With no state or no open menu this does nothing, so callers need not check first.
    if (!state || state->active_menu < 0) return;
    VXUI_Menu* menu = menu_get(state, state->active_menu);
    menu->is_visible = false;
    menu->hovered_item = -1;
    kind_set_flag(menu->parent, Widget_Flag::Hidden, true);
    menu->parent.render_layer = VXUI_Render_Layer::Normal;
    set_dirty(menu->parent, {Dirty_Flag::Geometry});
    request_redraw();
    state->active_menu = -1;
    // A leftover button would make the next menu ignore its first release of that button.
    state->menu_opening_button = 0;
    notify_state(state);
}

// Runs the handler registered under the menu's name and then the menu's own callback; both run
// when both are set. It neither closes the menu nor rejects separators, which activate_and_close
// takes care of.
void menu_activate_item(VXUI_State* state, VXUI_Menu* menu, int64_t i) {
    VXUI_MenuItem* item = item_at(state, menu, i);
    if (!item) return;
    // Copies: a handler may close the menu, show another or change items.
    const std::string id = item->id;
    // Read before the named handler runs, so a callback replaced by that handler takes effect from
    // the next activation.
    const VXUI_Menu_Item_Proc own = menu->on_item_click;
    void* own_userdata = menu->callback_userdata;
    auto it = state->menu_handlers.find(std::string(menu->parent.name));
    if (it != state->menu_handlers.end() && it->second.callback) it->second.callback(i, id, it->second.userdata);
    if (own) own(i, id, own_userdata);
}

void menu_set_handler(VXUI_State* state, std::string_view menu_name, VXUI_MenuCallback callback, void* userdata) {
    // A second call for the same name replaces the first. The name is looked up only on
    // activation, so a handler may be set before its menu exists, and one with a null callback is
    // skipped.
    if (state) state->menu_handlers[std::string(menu_name)] = VXUI_MenuHandler{callback, userdata};
}

int64_t menu_row_at(VXUI_State* state, const VXUI_Menu* menu, float x, float y) {
    // The height test also guards the division below.
    if (!inside(menu, menu_measure(&state->widgets.pool, menu), x, y) || menu->item_height <= 0) return -1;
    // The 4 is the space above the first row, as in the drawing. With anchor_y 100, rows of 28 and
    // y 165, 61 / 28 gives row 2. Truncation goes toward zero, so the space above the first row
    // counts as row 0, while the space below the last row falls out of range and gives -1.
    // Separator rows are returned like others.
    const auto row = static_cast<int64_t>(std::trunc((y - menu->anchor_y - 4) / menu->item_height));
    return row >= 0 && row < static_cast<int64_t>(menu->items.size()) ? row : -1;
}

// ---- Open-menu rules -------------------------------------------------------------

bool menu_handle_key_down(VXUI_State* state, int32_t keycode) {
    VXUI_Menu* menu = open_menu(state);
    if (!menu) return false;
    const auto count = static_cast<int64_t>(menu->items.size());
    if (keycode == keys::kc_escape()) {
        menu_close_active(state);
    } else if (keycode == keys::kc_down()) {
        // Starts at row 0 when nothing is hovered, steps over separators and does not wrap. With a
        // separator at row 1, Down moves from 0 to 2; at the last selectable row the highlight
        // stays.
        for (int64_t r = menu->hovered_item + 1; r < count; ++r) {
            if (selectable(state, menu, r)) {
                menu->hovered_item = static_cast<int32_t>(r);
                hover_changed(state, menu);
                break;
            }
        }
    } else if (keycode == keys::kc_up()) {
        // Up does nothing until a row is hovered, and it stops at the first selectable row.
        for (int64_t r = menu->hovered_item - 1; menu->hovered_item >= 0 && r >= 0; --r) {
            if (selectable(state, menu, r)) {
                menu->hovered_item = static_cast<int32_t>(r);
                hover_changed(state, menu);
                break;
            }
        }
    } else if (keycode == keys::kc_return() || keycode == keys::kc_kp_enter()) {
        // With no hovered row the key is still reported as handled and the menu stays open.
        if (menu->hovered_item >= 0) activate_and_close(state, menu, menu->hovered_item);
    } else {
        return false;
    }
    return true;
}

bool menu_handle_mouse_motion(VXUI_State* state, float x, float y) {
    VXUI_Menu* menu = open_menu(state);
    if (!menu) return false;
    const int64_t row = menu_row_at(state, menu, x, y);
    // Redraws only when the row changes. Leaving the menu gives -1, which clears the highlight.
    if (row != menu->hovered_item) {
        menu->hovered_item = static_cast<int32_t>(row);
        hover_changed(state, menu);
    }
    return true;
}

bool menu_handle_mouse_down(VXUI_State* state, uint8_t, float x, float y) {
    VXUI_Menu* menu = open_menu(state);
    if (!menu) return false;
    // A press outside closes the menu and is still reported as handled. A press inside does
    // nothing, as rows are chosen on release.
    if (!inside(menu, menu_measure(&state->widgets.pool, menu), x, y)) menu_close_active(state);
    return true;
}

bool menu_handle_mouse_up(VXUI_State* state, uint8_t button, float x, float y) {
    VXUI_Menu* menu = open_menu(state);
    if (!menu) return false;
    if (state->menu_opening_button != 0 && state->menu_opening_button == button) {
        // Cleared so that only one release is skipped; the next release of the same button chooses
        // a row.
        state->menu_opening_button = 0;
        return true;
    }
    if (!inside(menu, menu_measure(&state->widgets.pool, menu), x, y)) return false;
    const int64_t row = menu_row_at(state, menu, x, y);
    // A release in the space below the last row has no row: it is handled, but the menu stays
    // open.
    if (row >= 0) activate_and_close(state, menu, row);
    return true;
}

// ---- Drawing ---------------------------------------------------------------------

Geometry_Decl menu_build_geometry(VXUI_WidgetPool* pool, const VXUI_Menu* menu, Geometry_Slot* slot,
                                  Widget_Geometry_Context* ctx, uint32_t mode) {
    Geometry_Decl decl;
    if (!menu || !menu->is_visible) return decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const VXUI_Color_Palette& pal = theme_get_current()->palette;
    const VXUI_Menu_Size size = menu_measure(pool, menu);
    // The geometry is placed at the menu's rectangle, which starts at the
    // anchor: local (0, 0) is the anchor.
    const float w = size.width, h = size.height, ih = menu->item_height;
    // The shadow comes before the background and is offset by 3, so only its right and lower edges
    // show.
    kind_fill(d, VXUI_Color{0, 0, 0, 30}, 3, 3, w, h, 4);
    kind_fill(d, pal.bg, 0, 0, w, h, 4);
    // Five points close the outline, and each of the four sides is drawn as its own two-point
    // line.
    const VXUI_Point edges[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
    for (int i = 0; i < 4; ++i) vxui_shape_polyline(d.decl, d.slot, d.ctx, d.mode, pal.border, &edges[i], 2, 1);
    const auto count = static_cast<int64_t>(menu->items.size());
    const int64_t hover = menu->hovered_item;
    auto item = [&](int64_t row) -> const VXUI_MenuItem& {
        return kind_record(pool->menuitems, menu->items[static_cast<size_t>(row)]);
    };
    // The range is checked again because the item list may have changed since the hover was
    // stored. A separator can be hovered by the pointer but gets no highlight.
    if (hover >= 0 && hover < count && !item(hover).is_separator) {
        kind_fill(d, pal.accent, 2, 4 + static_cast<float>(hover) * ih, w - 4, ih, 2);
    }
    for (int64_t i = 0; i < count; ++i) {
        const VXUI_MenuItem& it = item(i);
        // Skipped rows still take up their height, since each position is computed from i.
        if (it.is_separator || it.text.empty()) continue;
        // Row 2 with rows of 28 puts the text at 4 + 56 + 14 + 5 = 79. The hovered label takes the
        // background colour to stand out on the accent fill.
        VXUI_Text_Run run = text_run(it.text, VXUI_Font_Type::Body, 12,
                                     4 + static_cast<float>(i) * ih + ih * 0.5f + 5, i == hover ? pal.bg : pal.fg);
        run.font_size = 13;
        vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
    }
    return decl;
}
