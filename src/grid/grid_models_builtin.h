// The built-in models of the registry, registered (if missing) the first
// time a model is asked for by name.
#pragma once

void grid_models_register_builtin();
