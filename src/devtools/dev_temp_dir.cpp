/*
 * Creates a uniquely named folder, builds paths inside it and removes it again, with the path in
 * Dev_Temp_Dir as the only state.
 */
#include "dev_temp_dir.h"

#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <vector>

Dev_Temp_Dir dev_temp_dir_create(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string templ = std::string(base) + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    Dev_Temp_Dir dir;
    if (mkdtemp(buf.data())) dir.path = buf.data();
    return dir;
}

std::string dev_temp_dir_file(const Dev_Temp_Dir& dir, const std::string& name) { return dir.path + "/" + name; }

void dev_temp_dir_remove(Dev_Temp_Dir* dir) {
    if (dir->path.empty()) return;
    if (DIR* d = opendir(dir->path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            unlink(dev_temp_dir_file(*dir, name).c_str());
        }
        closedir(d);
    }
    rmdir(dir->path.c_str());
    // An empty path makes a second removal return at once.
    dir->path.clear();
}
