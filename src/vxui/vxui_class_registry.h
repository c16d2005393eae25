// Style-class names turned into 16-bit identifiers shared by the whole
// process. Identifier 0 is the empty name, 65535 the invalid identifier;
// real classes get 1 to 65534. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint16_t VXUI_CLASS_NONE = 0;
inline constexpr uint16_t VXUI_CLASS_INVALID = 65535;

// Sets the registry up on its first call; later calls return at once.
void vxui_class_registry_init();
// The identifier of `name`, interning it when new. A full registry prints one
// warning line on standard error (once per process) and returns 65535.
uint16_t vxui_class_registry_intern(std::string_view name);
// The name of `id`, or the empty string for an identifier not handed out.
std::string_view vxui_class_registry_name(uint16_t id);
