/*
 * Converts the lock record to and from its JSON file. Reading resets the record first and then
 * takes what it can, so a failure leaves it empty; writing builds the complete text in memory and
 * hands it to the atomic file writer.
 */
#include "update_lock.h"

#include "json5.h"
#include "update_io.h"

void lock_file_read(const std::string& path, Lock_File* out) {
    *out = Lock_File{};
    std::string text;
    if (!update_read_file(path, &text) || text.empty()) return;
    Json5_Value doc;
    if (!json5_parse(text, Json5_Duplicates::Last_Wins, &doc) || doc.kind != Json5_Kind::Object) return;
    out->schema_version = json5_i64_or(doc, "schema_version", 0);
    out->release = json5_string_or(doc, "release", "");
    // Entries whose value is not a string are skipped one by one; the others are still taken.
    if (const Json5_Value* pk = json5_member(doc, "packages"); pk && pk->kind == Json5_Kind::Object) {
        for (const Json5_Member& m : pk->members)
            if (m.value.kind == Json5_Kind::String) out->packages[m.name] = m.value.string;
    }
}

void lock_file_destroy(Lock_File& lock) { lock = Lock_File{}; }

std::string lock_file_text(const Lock_File& lock) {
    std::string t = "{\n  \"schema_version\": ";
    t += std::to_string(lock.schema_version);
    t += ",\n  \"release\": ";
    update_append_quoted(t, lock.release);
    t += ",\n  \"packages\": {";
    // With no packages the braces close on the same line, as "packages": {}.
    if (!lock.packages.empty()) {
        t += '\n';
        size_t k = 0;
        for (const auto& [name, digest] : lock.packages) {
            t += "    ";
            update_append_quoted(t, name);
            t += ": ";
            update_append_quoted(t, digest);
            // k counts the entries written, so the last one gets no comma.
            if (++k < lock.packages.size()) t += ',';
            t += '\n';
        }
        t += "  ";
    }
    t += "}\n}\n";
    return t;
}

Update_Error lock_file_write(const std::string& path, const Lock_File& lock) {
    switch (update_write_file_atomic(path, lock_file_text(lock))) {
    case Update_Write_Result::Ok: return Update_Error::None;
    case Update_Write_Result::Rename_Failed: return Update_Error::Atomic_Rename_Failed;
    // Failing to open and failing to write are both reported as IO_Error.
    default: return Update_Error::IO_Error;
    }
}
