#include "update_desktop_poll.h"

#include "dist.h"
#include "json5.h"
#include "named_file.h"

#include <cstdlib>

std::string desktop_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0]) return dist_path_join(xdg, "quorin");
    const char* home = std::getenv("HOME");
    if (home && home[0]) return dist_path_join(dist_path_join(home, ".local", "share"), "quorin");
    return {};
}

bool parse_update_status(const std::string& path, std::string* release) {
    release->clear();
    if (path.empty()) return false;
    std::string text;
    // Read by the shell's poll thread from a folder the user's programs can
    // write: a FIFO there must not block it, a device must not fill memory.
    if (!named_file_read(path, UPDATE_STATUS_MAX_BYTES, &text).ok() || text.empty()) return false;
    Json5_Value doc;
    if (!json5_parse(text, Json5_Duplicates::Last_Wins, &doc) || doc.kind != Json5_Kind::Object) return false;
    const Json5_Value* staged = json5_member(doc, "staged");
    if (!staged || staged->kind != Json5_Kind::Bool || !staged->boolean) return false;
    *release = json5_string_or(doc, "available_release", "");
    return true;
}
