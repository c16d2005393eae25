// A small JSON5 reader for the update files. Every file read by the update
// programs is outside input, so the reader bounds its nesting and never
// trusts a length it has not checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Json5_Kind { Null, Bool, Number, String, Array, Object };

// What a repeated member name in one object does: the release manifest lets
// the later one win, the bundle manifest refuses the whole document.
enum class Json5_Duplicates { Last_Wins, Reject };

struct Json5_Member;

struct Json5_Value {
    Json5_Kind kind = Json5_Kind::Null;
    bool boolean = false;
    double number = 0.0;
    bool is_integer = false;  // written without fraction or exponent, and fits 64 bits
    int64_t integer = 0;
    std::string string;
    std::vector<Json5_Value> items;
    std::vector<Json5_Member> members;  // in document order
};

struct Json5_Member {
    std::string name;
    Json5_Value value;
};

// Parses one value (a leading UTF-8 byte-order mark is skipped). On failure
// *error holds a short reason with the byte offset.
bool json5_parse(std::string_view text, Json5_Duplicates duplicates, Json5_Value* out,
                 std::string* error = nullptr);

// The member's value, or null when the object has no such member (or the
// value is not an object).
const Json5_Value* json5_member(const Json5_Value& object, std::string_view name);

// Truncates toward zero; NaN gives 0 and out-of-range values saturate.
int64_t json5_truncate_i64(const Json5_Value& number);

// Typed member access used by every reader: the default when the member is
// missing or of another kind.
std::string json5_string_or(const Json5_Value& object, std::string_view name, std::string_view fallback);
bool json5_bool_or(const Json5_Value& object, std::string_view name, bool fallback);
int64_t json5_i64_or(const Json5_Value& object, std::string_view name, int64_t fallback);
