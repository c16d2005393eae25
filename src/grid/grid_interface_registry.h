// The grid model registry: markup names a model by a short string and hands
// it string parameters; the registry turns that into a live model through
// the factory registered under the name. Main thread only, no lock.
#pragma once

#include "grid_interface.h"

#include <string>
#include <string_view>
#include <unordered_map>

using Grid_Model_Params = std::unordered_map<std::string, std::string>;

// A new model built from the parameters (which may be nil or empty), or nil
// when it cannot be built. The caller owns the result.
using Grid_Interface_Factory = Grid_Interface* (*)(const Grid_Model_Params* params);

struct Grid_Registry_Result {
    Grid_Interface* model;  // may be nil even when found
    bool found;             // a factory is registered under the name
};

// Registers the factory under the name; a name registered already gets the
// new factory (one entry per name, the later registration wins).
void grid_interface_registry_register(std::string_view name, Grid_Interface_Factory factory);

// Adds the pair unless the name is registered already: the first
// registration of a name wins.
void grid_interface_registry_register_if_missing(std::string_view name, Grid_Interface_Factory factory);

// Creates a model by name (exact bytes). The first call registers the
// built-in models through the installed registrar, after anything registered
// before it, so an earlier registration of a built-in name stays in force.
Grid_Registry_Result grid_interface_registry_create(std::string_view name, const Grid_Model_Params* params);

// The procedure that registers the built-in models (with register_if_missing);
// the grid library installs it when it registers its widget kind, since the
// models live above the code that calls the registry.
void grid_interface_registry_set_builtin_registrar(void (*registrar)());

// Whether the built-ins have been registered (a test reads it).
bool grid_interface_registry_builtins_registered();
