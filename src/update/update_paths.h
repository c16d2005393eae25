// Getters for the fixed folders of the data folder. With no data folder each
// returns an empty path and Path_Too_Long.
#pragma once

#include <string>

#include "update_types.h"

Update_Error get_bin_dir(std::string* out);
Update_Error get_lib_dir(std::string* out);
Update_Error get_staging_dir(std::string* out);
Update_Error get_rollback_dir(std::string* out);
Update_Error get_cache_dir(std::string* out);
Update_Error get_config_dir(std::string* out);
Update_Error get_lock_file_path(std::string* out);
