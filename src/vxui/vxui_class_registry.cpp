/*
 * Interns strings as small integers. A deque holds the names by identifier and a hash map leads
 * from name to identifier, its keys being views into the deque's strings. Interning sets up the
 * registry itself, while a lookup by identifier before that yields an empty view. Names are not
 * removed one by one, so an identifier keeps its meaning.
 */
#include "vxui_class_registry.h"

#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>

namespace {

struct Class_Registry {
    std::deque<std::string> names;  // position = identifier; a deque keeps the keys' bytes in place
    std::unordered_map<std::string_view, uint16_t> ids;
    bool initialised = false;
    bool overflow_reported = false;
};

Class_Registry& registry() {
    static Class_Registry* r = new Class_Registry();  // lives until the process ends
    return *r;
}

constexpr size_t max_names = 65535;  // identifiers 0 to 65534

}  // namespace

void vxui_class_registry_init() {
    Class_Registry& r = registry();
    if (r.initialised) return;
    r.names.clear();
    r.ids.clear();
    r.overflow_reported = false;
    r.initialised = true;
    r.names.emplace_back();
    r.ids.emplace(std::string_view(r.names.back()), uint16_t(0));
}

uint16_t vxui_class_registry_intern(std::string_view name) {
    vxui_class_registry_init();
    Class_Registry& r = registry();
    auto it = r.ids.find(name);
    if (it != r.ids.end()) return it->second;
    // At 65535 entries the last identifier given was 65534, which keeps 65535 free as the invalid
    // value.
    if (r.names.size() >= max_names) {
        if (!r.overflow_reported) {
            std::fputs("[vxui] Class registry overflow (>65534 classes); returning invalid class id\n", stderr);
            std::fflush(stderr);
            r.overflow_reported = true;
        }
        return VXUI_CLASS_INVALID;
    }
    auto id = static_cast<uint16_t>(r.names.size());
    r.names.emplace_back(name);
    // The key must view the stored copy, not the caller's bytes, so the name is appended first.
    r.ids.emplace(std::string_view(r.names.back()), id);
    return id;
}

std::string_view vxui_class_registry_name(uint16_t id) {
    Class_Registry& r = registry();
    if (!r.initialised || id >= r.names.size()) return {};
    return r.names[id];
}
