// The renderer core's device table filled with the device layer's own
// procedures.
#pragma once

#include "render_device.h"

namespace ovk {
struct Context;
}

// The context must outlive every use of the table.
Render_Device render_device_for_context(ovk::Context* ctx);
