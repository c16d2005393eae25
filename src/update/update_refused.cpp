#include "update_refused.h"

#include <unistd.h>

#include "dist.h"
#include "update_paths.h"

std::string refused_release_path() {
    std::string cache;
    if (get_cache_dir(&cache) != Update_Error::None || cache.empty()) return {};
    return dist_path_join(cache, "refused_release.json");
}

bool refused_release_matches(const std::string& path, const Lock_File& would_install) {
    if (path.empty()) return false;
    Lock_File refused;
    lock_file_read(path, &refused);
    // An unreadable record is the empty one, which no release with a
    // package matches; an empty release is never staged.
    return refused.schema_version == 1 && refused.release == would_install.release &&
           refused.packages == would_install.packages;
}

bool refused_release_record(const std::string& path, const Lock_File& would_install) {
    if (path.empty()) return false;
    Lock_File record = would_install;
    record.schema_version = 1;
    return lock_file_write(path, record) == Update_Error::None;
}

void refused_release_forget(const std::string& path) {
    if (!path.empty()) unlink(path.c_str());
}
