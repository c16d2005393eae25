// The filter dropdown's value inputs: UTF-8 editing of their text, and
// reading that text as a value of the filtered column's type (and back).
#include "grid_filter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// ---- UTF-8 editing --------------------------------------------------------------------------

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, 0x80 to 0xBF. Moving back over them finds the
// start of a character.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length in bytes as announced by the first byte. ASCII, and also a stray continuation byte,
// counts as 1, so the cursor always moves forward even in malformed text.
int64_t sequence_length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

int encode_utf8(uint32_t cp, char out[4]) {
    // Surrogates and values above U+10FFFF have no valid UTF-8 form, so U+FFFD is written in their
    // place.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    // The top 4 bits go into the first byte and 6 into each of the others: U+20AC becomes E2 82
    // AC.
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

// The cursor is a byte offset into the text, not a character count, and this moves it past the
// bytes just inserted. The edit functions change only the text and cursor;
// ui_filter_value_from_text must run afterwards for the condition to follow.
void ui_filter_text_input_insert_char(UI_Filter_Text_Input* in, uint32_t cp) {
    if (!in) return;
    char bytes[4];
    const int n = encode_utf8(cp, bytes);
    const int64_t len = int64_t(in->text.size());
    // A cursor outside the text is pulled back to its nearest end, since std::string::insert
    // throws for a position past the end.
    const int64_t p = in->cursor_pos < 0 ? 0 : std::min(in->cursor_pos, len);
    in->text.insert(size_t(p), bytes, size_t(n));
    in->cursor_pos = p + n;
}

// Removes the whole character before the cursor. In "aé" (61 C3 A9) with the cursor at 3, the scan
// steps from A9 back to C3 at 1, two bytes are erased and the cursor becomes 1.
void ui_filter_text_input_backspace(UI_Filter_Text_Input* in) {
    if (!in || in->cursor_pos < 1 || in->text.empty()) return;
    const int64_t end = std::min(in->cursor_pos, int64_t(in->text.size()));
    int64_t s = end - 1;
    while (s > 0 && is_continuation(static_cast<unsigned char>(in->text[size_t(s)]))) --s;
    in->text.erase(size_t(s), size_t(end - s));
    in->cursor_pos = s;
}

void ui_filter_text_input_delete(UI_Filter_Text_Input* in) {
    if (!in || in->cursor_pos < 0 || in->cursor_pos >= int64_t(in->text.size())) return;
    // The minimum covers a sequence cut short at the end of the text, whose first byte announces
    // more bytes than are left. The cursor stays, as the following text moves up to it.
    const int64_t n = std::min(sequence_length(static_cast<unsigned char>(in->text[size_t(in->cursor_pos)])),
                               int64_t(in->text.size()) - in->cursor_pos);
    in->text.erase(size_t(in->cursor_pos), size_t(n));
}

void ui_filter_text_input_move_left(UI_Filter_Text_Input* in) {
    if (!in || in->cursor_pos <= 0) return;
    int64_t p = std::min(in->cursor_pos, int64_t(in->text.size())) - 1;
    while (p > 0 && is_continuation(static_cast<unsigned char>(in->text[size_t(p)]))) --p;
    // p is -1 when the text is empty but the cursor was still above 0; the cursor then returns to
    // the start.
    in->cursor_pos = p < 0 ? 0 : p;
}

// The counterpart of move_left: in "aé" the cursor goes from 0 to 1 and then to 3, never into the
// middle of a character.
void ui_filter_text_input_move_right(UI_Filter_Text_Input* in) {
    if (!in || in->cursor_pos < 0 || in->cursor_pos >= int64_t(in->text.size())) return;
    const int64_t n = sequence_length(static_cast<unsigned char>(in->text[size_t(in->cursor_pos)]));
    in->cursor_pos = std::min(in->cursor_pos + n, int64_t(in->text.size()));
}

// ---- Reading values ---------------------------------------------------------------------------

namespace {

// Letters count on from 10 in either case. The result may exceed the base in use, so the caller
// must compare; 99 is above every base parse_i64 knows.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Optional sign, optional base prefix (0b, 0o, 0d, 0z, 0x), digits with
// single underscores between them; the whole text must be used and the
// value must fit in 64 bits.
bool parse_i64(std::string_view s, int64_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    // A prefix needs at least one character after it. "0x" alone stays decimal and then fails on
    // the x, while "012" has no prefix letter and reads as decimal 12.
    if (s.size() - i > 2 && s[i] == '0') {
        switch (s[i + 1]) {
            case 'b': base = 2; break;
            case 'o': base = 8; break;
            case 'd': base = 10; break;
            case 'z': base = 12; break;
            case 'x': base = 16; break;
            default: break;
        }
        // The prefix 0d leaves the base at 10, so it needs its own test to be skipped.
        if (base != 10 || s[i + 1] == 'd') i += 2;
    }
    if (i >= s.size()) return false;
    // The negative range reaches one further than the positive one, so -9223372036854775808 is
    // accepted and the same digits without the sign are not.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t v = 0;
    bool last_was_digit = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '_') {
            // An underscore must follow a digit and cannot end the text: "1_000" is accepted,
            // while "_1", "1__0", "1_" and "0x_1" are rejected.
            if (!last_was_digit || i + 1 >= s.size()) return false;
            last_was_digit = false;
            continue;
        }
        const int d = digit_value(s[i]);
        if (d >= base) return false;
        // Tests for overflow before multiplying. For 9223372036854775808 without a sign, v is
        // 922337203685477580 at the last digit and (limit - 8) / 10 is 922337203685477579, so the
        // text is rejected.
        if (v > (limit - uint64_t(d)) / uint64_t(base)) return false;
        v = v * uint64_t(base) + uint64_t(d);
        last_was_digit = true;
    }
    if (!last_was_digit) return false;
    *out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

bool parse_f64(std::string_view s, double* out) {
    if (s.empty()) return false;
    size_t start = 0;
    // from_chars takes a minus but no plus sign.
    if (s[0] == '+') {
        start = 1;
        // Once the plus is skipped, from_chars would accept a minus, so "+-1" has to be turned
        // away here.
        if (s.size() < 2 || s[1] == '-') return false;
    }
    double v = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // The number must use the whole text, so "12abc" is rejected, as is a value out of range for a
    // double such as "1e400".
    if (ec != std::errc() || end != last) return false;
    *out = v;
    return true;
}

// The words are matched exactly, in lower case; "True" is not accepted.
bool parse_bool(std::string_view s, bool* out) {
    if (s == "1" || s == "true" || s == "yes") {
        *out = true;
        return true;
    }
    if (s == "0" || s == "false" || s == "no") {
        *out = false;
        return true;
    }
    return false;
}

// One value of the column's type; false when the text does not read as one.
bool parse_value(std::string_view s, UI_Filter_Column_Type type, UI_Filter_Value* v) {
    int64_t i = 0;
    double d = 0;
    switch (type) {
        case UI_Filter_Column_Type::Bool: return parse_bool(s, &v->bool_val);
        case UI_Filter_Column_Type::Int32:
        // Dates and timestamps are read as plain integers, not calendar text, so "2024-01-31" is
        // rejected at its first dash.
        case UI_Filter_Column_Type::Date32:
            // Keeping the low 32 bits would turn 4294967306 into 10.
            if (!parse_i64(s, &i) || i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
                return false;
            (type == UI_Filter_Column_Type::Int32 ? v->i32_val : v->date32_val) = int32_t(i);
            return true;
        case UI_Filter_Column_Type::Int64:
        case UI_Filter_Column_Type::Timestamp:
            if (!parse_i64(s, &i)) return false;
            (type == UI_Filter_Column_Type::Int64 ? v->i64_val : v->timestamp_val) = i;
            return true;
        case UI_Filter_Column_Type::Float32:
            if (!parse_f64(s, &d)) return false;
            v->f32_val = float(d);
            return true;
        case UI_Filter_Column_Type::Float64:
            if (!parse_f64(s, &d)) return false;
            v->f64_val = d;
            return true;
        // Any text is a valid string value, and its spaces are kept.
        case UI_Filter_Column_Type::String: v->string_val.assign(s); return true;
    }
    return false;
}

// Used for list items only; a single value is read with its spaces, so " 5" is not a number there.
std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// In_List's input: values separated by commas, spaces around each ignored.
bool parse_list(std::string_view s, UI_Filter_Column_Type type, std::vector<UI_Filter_Value>* out) {
    std::vector<UI_Filter_Value> values;
    while (true) {
        const size_t comma = s.find(',');
        // Without a comma, substr takes the rest of the text as the last item.
        const std::string_view item = trim_spaces(s.substr(0, comma));
        UI_Filter_Value v;
        // One bad item rejects the whole list. "1, 2,3" gives three values, but "1,,2" and "1,"
        // fail on the empty item. The caller's list is replaced only after all items have been
        // read.
        if (item.empty() || !parse_value(item, type, &v)) return false;
        values.push_back(std::move(v));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    *out = std::move(values);
    return true;
}

template <typename T>
std::string number_text(T v) {
    char buf[64];
    // For floating types to_chars writes the shortest text that reads back as the same value, so a
    // float of 0.1 shows as "0.1" without stray digits.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

// The reverse of parse_value for a single value: dates and timestamps come out as the integers it
// reads, and booleans as two of the words parse_bool knows.
std::string ui_filter_value_to_text(const UI_Filter_Value& v, UI_Filter_Column_Type type) {
    switch (type) {
        case UI_Filter_Column_Type::Bool: return v.bool_val ? "true" : "false";
        case UI_Filter_Column_Type::Int32: return number_text(v.i32_val);
        case UI_Filter_Column_Type::Int64: return number_text(v.i64_val);
        case UI_Filter_Column_Type::Float32: return number_text(v.f32_val);
        case UI_Filter_Column_Type::Float64: return number_text(v.f64_val);
        case UI_Filter_Column_Type::String: return v.string_val;
        case UI_Filter_Column_Type::Date32: return number_text(v.date32_val);
        case UI_Filter_Column_Type::Timestamp: return number_text(v.timestamp_val);
    }
    return {};
}

// Moves the text of one input into the matching condition of the working filter and records in
// is_valid whether it could be read. The applied column filter is not touched here.
void ui_filter_value_from_text(UI_Filter_Dropdown_State* dd, int64_t index, bool second) {
    if (!dd || index < 0 || index >= int64_t(dd->working_filter.conditions.size())) return;
    std::vector<UI_Filter_Text_Input>& inputs = second ? dd->value2_inputs : dd->value1_inputs;
    // The inputs are kept in vectors separate from the conditions, so the index is checked against
    // both.
    if (index >= int64_t(inputs.size())) return;
    UI_Filter_Text_Input& in = inputs[size_t(index)];
    // Empty text is marked invalid for every type, text columns included, and the condition keeps
    // the value it held.
    if (in.text.empty()) {
        in.is_valid = false;
        return;
    }
    UI_Filter_Condition& c = dd->working_filter.conditions[size_t(index)];
    const UI_Filter_Column_Type type = dd->working_filter.column_type;
    bool ok = false;
    // Only the first input of In_List holds a list; every other case reads a single value.
    if (c.op == UI_Filter_Operator::In_List && !second) {
        ok = parse_list(in.text, type, &c.values);
    } else {
        // Parse into a copy so a rejected text leaves the held value as it was.
        UI_Filter_Value v = second ? c.value2 : c.value1;
        ok = parse_value(in.text, type, &v);
        if (ok) (second ? c.value2 : c.value1) = std::move(v);
    }
    in.is_valid = ok;
    // A rejected text has not changed the working filter, so the existing preview still holds.
    if (ok) dd->preview_stale = true;
}
