// Prototype states of the windows of a multi-window markup file, kept by the
// application for navigation between windows.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct VXUI_State;

using VXUI_Param_Binder = void (*)(VXUI_State* instance, void* params);

struct VXUI_Window_Template {
    std::string name;
    std::string source_path;
    VXUI_State* prototype;  // owned
    VXUI_Param_Binder bind_params;
};

struct VXUI_Window_Registry {
    std::unordered_map<std::string, VXUI_Window_Template*> templates;
    std::vector<std::string> search_paths;
    std::string default_name;
};

void vxui_registry_init(VXUI_Window_Registry* registry);
// Destroys every template with its prototype state, then empties the record.
void vxui_registry_destroy(VXUI_Window_Registry* registry);
// Every template name once, in the map's order.
std::vector<std::string_view> vxui_registry_list(const VXUI_Window_Registry* registry);
// Stores a template that takes ownership of `prototype`; an earlier template
// of the same name is released first.
void vxui_registry_add(VXUI_Window_Registry* registry, std::string_view name, std::string_view source_path,
                       VXUI_State* prototype);
