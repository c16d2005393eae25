/*
 * Builds the updater's settings by laying the values of a JSON5 file over built-in defaults. The
 * defaults go in first, so each early return for an unreadable, empty or malformed file still
 * hands back a usable configuration.
 */
#include "update_config_json.h"

#include "json5.h"
#include "update_io.h"

#ifndef QUORIN_UPDATE_SERVER
#define QUORIN_UPDATE_SERVER "https://release.invalid"
#endif

const char* update_default_server() { return QUORIN_UPDATE_SERVER; }

Update_Config config_json_load(const std::string& path) {
    Update_Config config;
    config.channel = "dev";
    config.server = update_default_server();
    std::string text;
    if (!update_read_file(path, &text) || text.empty()) return config;
    Json5_Value doc;
    if (!json5_parse(text, Json5_Duplicates::Last_Wins, &doc) || doc.kind != Json5_Kind::Object) return config;
    config.auto_check = json5_bool_or(doc, "auto_check", true);
    config.auto_stage = json5_bool_or(doc, "auto_stage", true);
    std::string channel = json5_string_or(doc, "channel", "");
    // An empty string counts as absent: "channel": "" keeps "dev".
    if (!channel.empty()) config.channel = channel;
    std::string server = json5_string_or(doc, "server", "");
    if (!server.empty()) config.server = server;
    return config;
}

void config_json_destroy(Update_Config& config) { config = Update_Config{}; }
