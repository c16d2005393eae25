// The Treemap widget's record and its layout. The widget tree's pool holds
// the record by value, so it is declared here; the pivot context it shows
// lives in the pivot engine and the kind's procedures live above the tree
// (src/widgets/viz).
#pragma once

#include "vxui_widget_base.h"

#include <cstdint>
#include <string>
#include <vector>

struct PSP_Context;

// A rectangle in the widget's own coordinates (origin at its top-left).
struct Treemap_Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

// One rectangle per pivot node, addressed by node index. A rectangle whose
// bit is clear was never assigned: it is neither drawn nor descended into.
struct Treemap_Layout {
    std::vector<Treemap_Rect> rects;
    std::vector<uint64_t> valid_bits;  // bit n % 64 of word n / 64 for node n
    int64_t rect_count = 0;            // nodes whose bit is set
};

struct VXUI_Treemap {
    VXUI_WidgetBase parent;
    float min_size_pct;       // share of the root's value below which a group is left out
    std::string model_name;   // "ram_processes", "cpu_processes", or empty when a program supplies the data
    float refresh_seconds;    // <= 0: no timed reload
    int64_t next_refresh_ns;  // wall clock of the next reload; 0 = at the next opportunity
    PSP_Context* psp_ctx;     // the data shown; nil until a model is installed
    uint32_t agg_idx;         // which cached aggregate gives node values
    uint64_t data_version;    // bumped whenever new data is installed
    uint64_t last_data_version;
    PSP_Context* last_psp_ctx;
    float last_width, last_height;
    Treemap_Layout layout;
    bool is_loaded;  // `layout` holds a computed layout
    bool owns_psp_ctx;
    // The columns the context's dictionaries point into: they must stay put
    // while the context lives, so they are replaced only together with it.
    std::vector<std::string> model_users;
    std::vector<std::string> model_processes;
    std::vector<double> model_rss_values;
};

// The treemap library installs how a named model is loaded; the markup
// loader asks through this when a `model` block closes. Without a loader
// the load fails.
using VXUI_Treemap_Model_Load_Proc = bool (*)(VXUI_Treemap* treemap);
void vxui_treemap_set_model_loader(VXUI_Treemap_Model_Load_Proc proc);
bool vxui_treemap_model_load(VXUI_Treemap* treemap);
