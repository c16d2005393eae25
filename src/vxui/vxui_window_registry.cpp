/*
 * Keeps heap-allocated window templates in a map keyed by name and frees each one, with its
 * prototype, when it is replaced or the registry is destroyed.
 */
#include "vxui_window_registry.h"

#include "vxui_state.h"

namespace {

void release_template(VXUI_Window_Template* t) {
    if (t->prototype) vxui_destroy(t->prototype);
    delete t;
}

}  // namespace

void vxui_registry_init(VXUI_Window_Registry* registry) {
    registry->templates.clear();
    registry->search_paths.clear();
    registry->default_name.clear();
}

void vxui_registry_destroy(VXUI_Window_Registry* registry) {
    for (auto& [name, t] : registry->templates) release_template(t);
    *registry = VXUI_Window_Registry{};
}

// The views point into the map's own keys, so they are valid only while those entries stay in the
// registry.
std::vector<std::string_view> vxui_registry_list(const VXUI_Window_Registry* registry) {
    std::vector<std::string_view> names;
    names.reserve(registry->templates.size());
    for (const auto& [name, t] : registry->templates) names.push_back(name);
    return names;
}

void vxui_registry_add(VXUI_Window_Registry* registry, std::string_view name, std::string_view source_path,
                       VXUI_State* prototype) {
    auto* t = new VXUI_Window_Template{std::string(name), std::string(source_path), prototype, nullptr};
    auto [it, inserted] = registry->templates.try_emplace(std::string(name), t);
    // try_emplace leaves an existing entry as it was, so the old template must be released and its
    // pointer swapped by hand.
    if (!inserted) {
        release_template(it->second);
        it->second = t;
    }
}
