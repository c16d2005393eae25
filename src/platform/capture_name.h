// Names of capture files come from command lines and scripts; they are used
// below the captures folder and must not climb out of it.
#pragma once

#include <string_view>

// A screenshot name must stay a plain name below the captures folder: no
// NUL and no ".." path component. Every other name is taken as given.
bool capture_name_is_safe(std::string_view name);
