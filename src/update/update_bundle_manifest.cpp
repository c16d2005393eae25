/*
 * Turns a Bundle_Manifest into JSON text and back, in memory or through a file. Writing builds the
 * whole text first and then hands it to an atomic file write. Reading goes through the JSON5
 * parser and copies known members into the structure, with defaults for those that are missing or
 * of the wrong kind. Success therefore means that the document was a well-formed object, not that
 * its fields were present.
 */
#include "update_bundle_manifest.h"

#include "json5.h"
#include "update_io.h"

// Members are written in a fixed order and layout. Both schema_version values are the literal 1,
// so the numbers held in m are not written.
std::string bundle_manifest_text(const Bundle_Manifest& m) {
    std::string t = "{\n  \"schema_version\": 1,\n  \"release\": ";
    update_append_quoted(t, m.release);
    t += ",\n  \"staged_at\": ";
    update_append_quoted(t, m.staged_at);
    t += ",\n  \"macos_bundle_mode\": ";
    t += m.macos_bundle_mode ? "true" : "false";
    t += ",\n";
    if (m.files.empty()) {
        t += "  \"files\": [],\n";
    } else {
        t += "  \"files\": [\n";
        for (size_t i = 0; i < m.files.size(); ++i) {
            const Bundle_File& f = m.files[i];
            t += "    {\n      \"path\": ";
            update_append_quoted(t, f.path);
            t += ",\n      \"sha256\": ";
            update_append_quoted(t, f.sha256);
            t += ",\n      \"size\": ";
            t += std::to_string(f.size);
            t += ",\n      \"executable\": ";
            t += f.executable ? "true" : "false";
            t += ",\n      \"mode\": ";
            update_append_quoted(t, f.mode);
            t += "\n    }";
            // Separates the entries without leaving a comma after the last one.
            if (i + 1 < m.files.size()) t += ',';
            t += '\n';
        }
        t += "  ],\n";
    }
    t += "  \"lock\": {\n    \"schema_version\": 1,\n    \"release\": ";
    update_append_quoted(t, m.lock.release);
    t += ",\n";
    if (m.lock.packages.empty()) {
        t += "    \"packages\": {}\n";
    } else {
        t += "    \"packages\": {\n";
        // The range loop gives no index, so k counts the packages written, to leave out the comma
        // after the last.
        size_t k = 0;
        for (const auto& [name, digest] : m.lock.packages) {
            t += "      ";
            update_append_quoted(t, name);
            t += ": ";
            update_append_quoted(t, digest);
            if (++k < m.lock.packages.size()) t += ',';
            t += '\n';
        }
        t += "    }\n";
    }
    t += "  }\n}\n";
    return t;
}

// A failed rename has its own error; every other failure of the write is reported as
// Staging_Write_Failed.
Update_Error write_bundle_manifest(const std::string& path, const Bundle_Manifest& manifest) {
    switch (update_write_file_atomic(path, bundle_manifest_text(manifest))) {
    case Update_Write_Result::Ok: return Update_Error::None;
    case Update_Write_Result::Rename_Failed: return Update_Error::Atomic_Rename_Failed;
    default: return Update_Error::Staging_Write_Failed;
    }
}

namespace {

// An item that is not an object gives a default Bundle_File, which the caller still appends, so
// files has as many entries as the array. A missing path and an empty one look the same
// afterwards.
Bundle_File staging_parse_bf(const Json5_Value& v) {
    Bundle_File f;
    if (v.kind != Json5_Kind::Object) return f;
    f.path = json5_string_or(v, "path", "");
    f.sha256 = json5_string_or(v, "sha256", "");
    f.size = json5_i64_or(v, "size", 0);
    f.executable = json5_bool_or(v, "executable", false);
    f.mode = json5_string_or(v, "mode", "");
    return f;
}

Lock_File staging_parse_lf(const Json5_Value& v) {
    Lock_File lock;
    lock.schema_version = json5_i64_or(v, "schema_version", 0);
    lock.release = json5_string_or(v, "release", "");
    if (const Json5_Value* pk = json5_member(v, "packages"); pk && pk->kind == Json5_Kind::Object) {
        for (const Json5_Member& m : pk->members)
            if (m.value.kind == Json5_Kind::String) lock.packages[m.name] = m.value.string;
    }
    return lock;
}

}  // namespace

// The result is built in m and moved out at the end, so on an error *out holds a default manifest.
// "{}" succeeds with schema_version 0 and no files.
Update_Error new_bundle_manifest_parse(std::string_view text, Bundle_Manifest* out) {
    *out = Bundle_Manifest{};
    Json5_Value doc;
    // Reject applies to objects at every level, so a name repeated inside one file entry or in
    // packages fails the whole document.
    if (!json5_parse(text, Json5_Duplicates::Reject, &doc) || doc.kind != Json5_Kind::Object)
        return Update_Error::Manifest_Parse_Error;
    Bundle_Manifest m;
    m.schema_version = json5_i64_or(doc, "schema_version", 0);
    m.release = json5_string_or(doc, "release", "");
    m.staged_at = json5_string_or(doc, "staged_at", "");
    m.macos_bundle_mode = json5_bool_or(doc, "macos_bundle_mode", false);
    if (const Json5_Value* files = json5_member(doc, "files"); files && files->kind == Json5_Kind::Array) {
        for (const Json5_Value& item : files->items) m.files.push_back(staging_parse_bf(item));
    }
    // Without a lock object, m.lock keeps its default state and parsing still succeeds.
    if (const Json5_Value* lock = json5_member(doc, "lock"); lock && lock->kind == Json5_Kind::Object)
        m.lock = staging_parse_lf(*lock);
    *out = std::move(m);
    return Update_Error::None;
}

// Clears *out before reading, so an IO_Error does not leave an earlier manifest in place.
Update_Error new_bundle_manifest_parse_file(const std::string& path, Bundle_Manifest* out) {
    *out = Bundle_Manifest{};
    std::string text;
    if (!update_read_file(path, &text)) return Update_Error::IO_Error;
    return new_bundle_manifest_parse(text, out);
}

// Replaces the contents with a default manifest, so the object can be used again.
void new_bundle_manifest_destroy(Bundle_Manifest& manifest) { manifest = Bundle_Manifest{}; }
