/*
 * Binds four model names to their factories; a name that is already registered keeps the factory
 * it has, so a registration made before this call wins over the built-in one.
 */
#include "grid_models_builtin.h"

#include "grid_interface_registry.h"
#include "grid_model_hot_functions.h"
#include "grid_model_ostrel_processes.h"
#include "grid_model_parquet.h"
#include "grid_model_recent_files.h"

// In registration order.
void grid_models_register_builtin() {
    grid_interface_registry_register_if_missing("parquet", parquet_grid_factory);
    grid_interface_registry_register_if_missing("recent_files", recent_files_factory);
    grid_interface_registry_register_if_missing("python_processes", create_ostrel_processes_grid_interface);
    grid_interface_registry_register_if_missing("hot_functions", ostrel_hot_functions_factory);
}
