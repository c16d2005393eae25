// PLACEHOLDER: see vxui_shell_placeholder.h.
#include "vxui_shell_placeholder.h"

#include <cstdlib>

namespace {
VX_App_View* g_current_app = nullptr;
}

VX_App_View* vx_app_current() { return g_current_app; }
void vx_app_set_current(VX_App_View* app) { g_current_app = app; }

const std::string& find_project_root() {
    // Runs on the first call only, so later changes to VX_ROOT go unseen. A null result must not
    // reach the string constructor.
    static const std::string root = [] {
        const char* env = std::getenv("VX_ROOT");
        return std::string(env ? env : "");
    }();
    return root;
}
