/*
 * Derives the updater's folders and the lock file path from the one data folder. Each getter
 * passes a fixed name to data_child, so they share the same failure rule.
 */
#include "update_paths.h"

#include "dist.h"

namespace {

Update_Error data_child(const char* name, std::string* out) {
    const std::string& data = get_data_dir();
    // Without a data folder *out is emptied, so no path from an earlier call survives in it.
    if (data.empty()) {
        out->clear();
        return Update_Error::Path_Too_Long;
    }
    *out = dist_path_join(data, name);
    return Update_Error::None;
}

}  // namespace

Update_Error get_bin_dir(std::string* out) { return data_child("bin", out); }
Update_Error get_lib_dir(std::string* out) { return data_child("lib", out); }
Update_Error get_staging_dir(std::string* out) { return data_child("staging", out); }
Update_Error get_rollback_dir(std::string* out) { return data_child("rollback", out); }
Update_Error get_cache_dir(std::string* out) { return data_child("cache", out); }
Update_Error get_config_dir(std::string* out) { return data_child("config", out); }
Update_Error get_lock_file_path(std::string* out) { return data_child("lock.json", out); }
