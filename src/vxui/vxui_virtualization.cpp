/*
 * Frees a virtualized container from the inside out: each spec's owned properties first, then the
 * container with its maps and arrays.
 */
#include "vxui_virtualization.h"

void spec_properties_destroy(Spec_Properties* properties) { delete properties; }

// The reset also nulls the properties pointer, so destroying the same spec again deletes null,
// which does nothing.
void widget_spec_destroy(Widget_Spec* spec) {
    spec_properties_destroy(spec->properties);
    *spec = Widget_Spec{};
}

void virtualized_container_destroy(Virtualized_Container* container) {
    if (!container) return;
    for (Widget_Spec& spec : container->specs) widget_spec_destroy(&spec);
    delete container;
}
