// The navigation stack: see the header.
#include "vxui_nav.h"

#include "vxui_state.h"

namespace {

void release_entry(VXUI_Nav_Stack* stack, VXUI_Nav_Entry& entry) {
    if (entry.instance) {
        // The callback runs first, while the state it is given is still alive.
        if (stack->release) stack->release(stack->release_userdata, entry.instance);
        vxui_destroy(entry.instance);
        entry.instance = nullptr;
    }
    std::string().swap(entry.template_name);
}

}  // namespace

void vxui_nav_init(VXUI_Nav_Stack* stack, VXUI_Window_Registry* registry) {
    // Entries are cleared without releasing their states, so a stack that still holds some needs
    // vxui_nav_destroy first.
    stack->entries.clear();
    stack->registry = registry;
    stack->current_index = -1;
}

bool vxui_nav_push(VXUI_Nav_Stack* stack, std::string_view name) {
    if (stack == nullptr || stack->registry == nullptr) return false;
    auto it = stack->registry->templates.find(std::string(name));
    if (it == stack->registry->templates.end() || it->second == nullptr || it->second->prototype == nullptr)
        return false;
    // Cloning comes before the push, so a failed copy leaves the entries and the index as they
    // were.
    VXUI_State* copy = vxui_state_clone(it->second->prototype);
    if (copy == nullptr) return false;
    stack->entries.push_back({std::string(name), copy, nullptr});
    stack->current_index = int64_t(stack->entries.size()) - 1;
    return true;
}

void vxui_nav_pop(VXUI_Nav_Stack* stack) {
    if (stack == nullptr || stack->current_index < 0 || stack->current_index >= int64_t(stack->entries.size()))
        return;
    const int64_t previous_length = int64_t(stack->entries.size());
    release_entry(stack, stack->entries[size_t(stack->current_index)]);
    stack->entries.erase(stack->entries.begin() + stack->current_index);
    // The new top follows from the old length: with three entries the index goes from 2 to 1, and
    // with one entry it becomes -1, which vxui_nav_current answers with nullptr.
    stack->current_index = previous_length - 2;
}

void vxui_nav_destroy(VXUI_Nav_Stack* stack) {
    if (stack == nullptr) return;
    // Runs before the release callback is cleared below, because release_entry reads it from the
    // stack for each entry.
    for (VXUI_Nav_Entry& e : stack->entries) release_entry(stack, e);
    std::vector<VXUI_Nav_Entry>().swap(stack->entries);
    stack->registry = nullptr;
    // Index 0 over an empty list is still out of range, so vxui_nav_current returns nullptr and a
    // pop does nothing.
    stack->current_index = 0;
    stack->release = nullptr;
    stack->release_userdata = nullptr;
}

VXUI_State* vxui_nav_current(const VXUI_Nav_Stack* stack) {
    if (stack == nullptr || stack->current_index < 0 || stack->current_index >= int64_t(stack->entries.size()))
        return nullptr;
    return stack->entries[size_t(stack->current_index)].instance;
}
