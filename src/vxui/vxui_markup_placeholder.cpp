// PLACEHOLDER: see vxui_markup_placeholder.h.
#include "vxui_markup_placeholder.h"

namespace {

std::unordered_map<std::string, Grid_Model_Factory>& factories() {
    // Built on the first call, so a registration made during static initialisation of another
    // source file still finds a constructed map.
    static std::unordered_map<std::string, Grid_Model_Factory> map;
    return map;
}

}  // namespace

void grid_interface_registry_register(std::string_view name, Grid_Model_Factory factory) {
    if (factory) factories()[std::string(name)] = factory;
    else factories().erase(std::string(name));
}

Grid_Interface* grid_interface_registry_create(std::string_view name, const Grid_Model_Params* params) {
    auto it = factories().find(std::string(name));
    // The lookup uses find rather than the subscript operator, which would insert a null factory
    // for an unknown name.
    if (it == factories().end()) return nullptr;
    return it->second(params);
}

void grid_compute_header_height(VXUI_Grid* grid) {
    grid->hot.header_height = grid->hot.default_row_height;
}
