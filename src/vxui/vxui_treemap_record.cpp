// The treemap's model-load hook.
#include "vxui_treemap_record.h"

namespace {
VXUI_Treemap_Model_Load_Proc g_model_loader = nullptr;
}

void vxui_treemap_set_model_loader(VXUI_Treemap_Model_Load_Proc proc) { g_model_loader = proc; }

// The loader and the treemap are tested before the call, so a null in either gives false.
bool vxui_treemap_model_load(VXUI_Treemap* treemap) { return g_model_loader && treemap && g_model_loader(treemap); }
