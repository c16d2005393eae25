// The texture of an Image widget or an embedded picture: the device layer's
// own texture handle, stored in the widget records. Generation 0 is the
// null handle.
#pragma once

#include "ovk_handle.h"

using VXUI_Texture_Handle = ovk::Texture_Handle;
