/*
 * Turns an Update_Error into its name, which is also the text stored as "check_error" in the
 * status file, by using the enum's value as an index into a table.
 */
#include "update_types.h"

const char* update_error_name(Update_Error e) {
    // The order must follow the enum's values from 0 on; a name added in a different place than in
    // the enum shifts the ones after it.
    static const char* const names[] = {
        "None", "Network_Failed", "Network_Timeout", "Download_Failed", "Download_Interrupted",
        "Server_Unavailable", "Invalid_Response", "Manifest_Not_Found", "Manifest_Parse_Error",
        "Manifest_Invalid_Schema", "Manifest_Missing_Platform", "Checksum_Mismatch",
        "Checksum_File_Missing", "Checksum_Invalid_Format", "Staging_Failed", "Staging_Dir_Not_Found",
        "Staging_Write_Failed", "Staging_Permission_Denied", "Atomic_Rename_Failed", "Rollback_Failed",
        "Binary_Not_Found", "Binary_Not_Executable", "Config_Parse_Error", "Config_Invalid_Value",
        "Config_File_Not_Found", "Bundle_Extract_Failed", "Bundle_Verify_Failed",
        "Bundle_Too_Many_Files", "Tar_Invalid_Header", "Tar_Unsupported_Entry", "Package_Is_Core",
        "Package_Not_Found", "Package_Has_Dependents", "Package_Already_Installed", "Instance_Locked",
        "IO_Error", "Memory_Error", "Permission_Denied", "Path_Too_Long", "Directory_Create_Failed",
        "Dependency_Cycle",
    };
    auto i = static_cast<int64_t>(e);
    // The bound comes from the table itself, so it grows with it.
    if (i < 0 || i >= static_cast<int64_t>(sizeof(names) / sizeof(names[0]))) return "Unknown";
    return names[i];
}
