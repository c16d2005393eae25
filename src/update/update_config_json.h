// The optional hand-edited config/update.json.
#pragma once

#include <string>

struct Update_Config {
    bool auto_check = true;
    bool auto_stage = true;
    std::string channel;
    std::string server;
};

// The release server used when config/update.json names none; a build
// setting, so installations can point at their own host.
const char* update_default_server();

// Never fails: every value it cannot take from the file keeps its default,
// and a malformed file gives the defaults as a whole.
Update_Config config_json_load(const std::string& path);
void config_json_destroy(Update_Config& config);
