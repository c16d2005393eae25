// The release manifest published per platform and channel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "update_types.h"

constexpr const char* k_update_platform = "linux_x86_64";

struct Release_Manifest {
    int64_t schema_version = 0;
    std::string name;
    std::string platform;
    std::string released_at;
    Update_Package_Map core;
    Update_Package_Map optional;
    std::map<std::string, std::vector<std::string>> depends;
    std::string macos_bundle_hash;
    int64_t macos_bundle_size = 0;
};

std::string build_channel_url(std::string_view server, std::string_view platform, std::string_view channel);

// On any error the record is left empty.
Update_Error release_manifest_parse(std::string_view bytes, Release_Manifest* out);
void release_manifest_destroy(Release_Manifest& manifest);

// Package names end up in console lines, the status file and lock.json:
// they must be non-empty valid UTF-8 without control characters.
bool update_package_name_ok(std::string_view name);
