// A private folder for the files of a developer mode: made with mkdtemp
// under TMPDIR (else /tmp), so no fixed name in a shared folder can be
// taken over by someone else's link, and removed with its files at the end.
#pragma once

#include <string>

struct Dev_Temp_Dir {
    std::string path;  // empty when the folder could not be made
};

Dev_Temp_Dir dev_temp_dir_create(const char* prefix);
// path/name
std::string dev_temp_dir_file(const Dev_Temp_Dir& dir, const std::string& name);
// Removes the files directly inside the folder, then the folder.
void dev_temp_dir_remove(Dev_Temp_Dir* dir);
