/*
 * Forms the path of a channel's manifest and turns the manifest's JSON bytes into a
 * Release_Manifest. Parsing clears the caller's record first, checks the object, schema and
 * platform, then fills a local record that is moved out at the end, so an error at any check
 * leaves the caller with the empty one. Package names are checked on the way in, and one bad name
 * in either package map rejects the whole manifest.
 */
#include "update_release.h"

#include "json5.h"
#include "shown_text.h"

// The parts are joined as given, with no escaping or trimming: platform "linux_x86_64" and channel
// "stable" add "/releases/linux_x86_64/stable.json" to the server.
std::string build_channel_url(std::string_view server, std::string_view platform, std::string_view channel) {
    std::string url(server);
    url += "/releases/";
    url += platform;
    url += '/';
    url += channel;
    url += ".json";
    return url;
}

bool update_package_name_ok(std::string_view name) {
    // A name is printed in messages and written to the status file as it is.
    return !name.empty() && !shown_text_needs_marks(name);
}

namespace {

bool read_package_map(const Json5_Value& doc, const char* member, Update_Package_Map* out) {
    const Json5_Value* obj = json5_member(doc, member);
    // A missing map, or one that is not an object, counts as empty rather than as an error.
    if (!obj || obj->kind != Json5_Kind::Object) return true;
    for (const Json5_Member& m : obj->members) {
        // This skip comes before the name check, so a bad name with a non-string value does not
        // reject the manifest.
        if (m.value.kind != Json5_Kind::String) continue;
        if (!update_package_name_ok(m.name)) return false;
        (*out)[m.name] = m.value.string;
    }
    return true;
}

}  // namespace

Update_Error release_manifest_parse(std::string_view bytes, Release_Manifest* out) {
    *out = Release_Manifest{};
    if (bytes.empty()) return Update_Error::Manifest_Parse_Error;
    Json5_Value doc;
    if (!json5_parse(bytes, Json5_Duplicates::Last_Wins, &doc) || doc.kind != Json5_Kind::Object)
        return Update_Error::Manifest_Parse_Error;
    const Json5_Value* schema = json5_member(doc, "schema_version");
    if (!schema || schema->kind != Json5_Kind::Number || json5_truncate_i64(*schema) != 1)
        return Update_Error::Manifest_Invalid_Schema;
    const Json5_Value* platform = json5_member(doc, "platform");
    if (!platform || platform->kind != Json5_Kind::String || platform->string.empty())
        return Update_Error::Manifest_Missing_Platform;

    Release_Manifest m;
    m.schema_version = 1;
    m.platform = platform->string;
    m.name = json5_string_or(doc, "name", "");
    m.released_at = json5_string_or(doc, "released_at", "");
    if (!read_package_map(doc, "core", &m.core) || !read_package_map(doc, "optional", &m.optional))
        return Update_Error::Manifest_Parse_Error;
    m.macos_bundle_hash = json5_string_or(doc, "macos_bundle_hash", "");
    m.macos_bundle_size = json5_i64_or(doc, "macos_bundle_size", 0);
    if (const Json5_Value* deps = json5_member(doc, "depends"); deps && deps->kind == Json5_Kind::Object) {
        for (const Json5_Member& entry : deps->members) {
            // A value that is not an array is dropped, while an array without strings still gives
            // its package an empty list.
            if (entry.value.kind != Json5_Kind::Array) continue;
            std::vector<std::string> list;
            for (const Json5_Value& item : entry.value.items)
                if (item.kind == Json5_Kind::String) list.push_back(item.string);
            m.depends[entry.name] = std::move(list);
        }
    }
    *out = std::move(m);
    return Update_Error::None;
}

void release_manifest_destroy(Release_Manifest& manifest) { manifest = Release_Manifest{}; }
