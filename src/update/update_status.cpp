/*
 * Keeps the outcome of an update check as a small JSON file in the cache folder and reads back
 * whether the last check failed. The write_* functions each fill a fresh Update_Status and pass it
 * to write_status, which adds the staged flag from disk before the text is written. Since each of
 * them starts from a default status, nothing of an earlier check carries over except what the
 * staging folder still shows.
 */
#include "update_status.h"

#include "dist.h"
#include "json5.h"
#include "named_file.h"
#include "update_desktop_poll.h"
#include "update_io.h"
#include "update_paths.h"

#include <ctime>

namespace {

void status_write_escaped(std::string& t, const std::string& s) { update_append_quoted(t, s); }

// The name goes out raw, so it must be a literal that needs no escaping; the value gets its quotes
// and escapes from update_append_quoted.
void status_write_string_field(std::string& t, const char* name, const std::string& value) {
    t += "  \"";
    t += name;
    t += "\": ";
    status_write_escaped(t, value);
}

void status_write_bool_field(std::string& t, const char* name, bool value) {
    t += "  \"";
    t += name;
    t += "\": ";
    t += value ? "true" : "false";
}

void status_write_atomic(const std::string& path, const std::string& text) { update_write_file_atomic(path, text); }

// stage_diff_set writes bundle_manifest.json last, so finding it means a complete bundle rather
// than a half-extracted one.
bool bundle_is_staged() {
    std::string staging;
    if (get_staging_dir(&staging) != Update_Error::None) return false;
    return dist_path_exists(dist_path_join(staging, "bundle_manifest.json"));
}

// Without a cache folder there is nowhere to write, and the status is dropped without telling the
// caller.
void write_status(Update_Status& status) {
    std::string cache;
    if (get_cache_dir(&cache) != Update_Error::None) return;
    status.staged = bundle_is_staged();
    status_file_write(dist_path_join(cache, "update_status.json"), status);
}

}  // namespace

std::string status_file_text(const Update_Status& s) {
    std::string t = "{\n";
    status_write_string_field(t, "checked_at", s.checked_at);
    t += ",\n";
    status_write_string_field(t, "current_release", s.current_release);
    t += ",\n";
    status_write_string_field(t, "available_release", s.available_release);
    t += ",\n";
    status_write_bool_field(t, "update_available", s.update_available);
    t += ",\n  \"packages_changed\": [";
    for (size_t i = 0; i < s.packages_changed.size(); ++i) {
        if (i) t += ", ";
        status_write_escaped(t, s.packages_changed[i]);
    }
    t += "],\n";
    status_write_bool_field(t, "staged", s.staged);
    // The optional members bring their own leading comma, because "staged" ends without one; a
    // trailing comma would not be valid JSON.
    if (!s.check_error.empty()) {
        t += ",\n";
        status_write_string_field(t, "check_error", s.check_error);
    }
    if (!s.refused.empty()) {
        t += ",\n";
        status_write_string_field(t, "refused", s.refused);
    }
    t += "\n}\n";
    return t;
}

void status_file_write(const std::string& path, const Update_Status& status) {
    status_write_atomic(path, status_file_text(status));
}

void write_update_status(const Lock_File& lock, const Release_Manifest& manifest, bool update_available,
                         const std::vector<std::string>& changed) {
    Update_Status s;
    s.current_release = lock.release;
    s.available_release = manifest.name;
    s.update_available = update_available;
    s.packages_changed = changed;
    write_status(s);
}

namespace {

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = "";
    // If the conversion fails, the stamp stays empty and so does checked_at.
    if (gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

}  // namespace

void write_refused_status(const Lock_File& lock, const Release_Manifest& manifest, const std::string& why) {
    Update_Status s;
    s.current_release = lock.release;
    s.checked_at = utc_now();
    // The name is cut to 128 bytes first, so that a long one cannot push the reason out of the
    // overall limit below.
    std::string text = manifest.name.empty() ? "the release" : "release " + update_shortened(manifest.name, 128);
    text += ": ";
    text += why;
    s.refused = update_shortened(text, k_status_refusal_bytes);
    write_status(s);
}

void write_error_status(const Lock_File& lock, Update_Error error) {
    Update_Status s;
    s.current_release = lock.release;
    s.checked_at = utc_now();
    s.check_error = update_error_name(error);
    write_status(s);
}

bool read_last_check(const std::string& path, Last_Check* out) {
    *out = Last_Check{};
    std::string text;
    if (path.empty() || !named_file_read(path, UPDATE_STATUS_MAX_BYTES, &text).ok()) return false;
    Json5_Value doc;
    if (!json5_parse(text, Json5_Duplicates::Last_Wins, &doc) || doc.kind != Json5_Kind::Object) return false;
    out->error = json5_string_or(doc, "check_error", "");
    out->refused = json5_string_or(doc, "refused", "");
    out->checked_at = json5_string_or(doc, "checked_at", "");
    // A check that got its answer writes neither member, so a well-formed file can still give
    // false.
    return !out->error.empty() || !out->refused.empty();
}
