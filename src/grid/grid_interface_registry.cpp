#include "grid_interface_registry.h"

#include <vector>

namespace {

struct Registry {
    std::unordered_map<std::string, Grid_Interface_Factory> factories;
    bool builtins_registered = false;
    void (*builtin_registrar)() = nullptr;
    // Models made here are attached by markup and live until the program
    // ends; the list keeps them reachable.
    std::vector<Grid_Interface*> made;
};

// Never freed: models and factories live until the program ends.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

}  // namespace

void grid_interface_registry_register(std::string_view name, Grid_Interface_Factory factory) {
    registry().factories.insert_or_assign(std::string(name), factory);
}

void grid_interface_registry_register_if_missing(std::string_view name, Grid_Interface_Factory factory) {
    registry().factories.try_emplace(std::string(name), factory);
}

void grid_interface_registry_set_builtin_registrar(void (*registrar)()) { registry().builtin_registrar = registrar; }

bool grid_interface_registry_builtins_registered() { return registry().builtins_registered; }

Grid_Registry_Result grid_interface_registry_create(std::string_view name, const Grid_Model_Params* params) {
    Registry& r = registry();
    if (!r.builtins_registered && r.builtin_registrar) {
        r.builtins_registered = true;
        r.builtin_registrar();
    }
    auto it = r.factories.find(std::string(name));
    if (it == r.factories.end() || !it->second) return {nullptr, false};
    Grid_Interface* model = it->second(params);
    if (model) r.made.push_back(model);
    return {model, true};
}
