/*
 * Parses JSON5 text into a tree of Json5_Value by recursive descent and offers typed lookups on
 * the result. json5_parse sets up one Json5_Parser, whose methods share a single cursor, pos, and
 * move it forward over the text. parse_value picks the reader for the next byte, and the array and
 * object readers call it again one level deeper. A failed step records its message once and
 * returns false, which passes up unchanged to json5_parse. The lookup functions at the end only
 * read a finished tree.
 */
#include "json5.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace {

// Bounds the recursion between parse_value, parse_array and parse_object, and so the stack used.
// The outermost value has depth 0, so 257 nested arrays still parse if the innermost is empty,
// while one more level fails.
constexpr int k_max_depth = 256;

// Holds the state of one parse. The text is only viewed, so it must outlive the parser. pos stays
// at or below s.size(), which starts_with needs because substr throws beyond the end.
struct Json5_Parser {
    std::string_view s;
    size_t pos = 0;
    Json5_Duplicates duplicates = Json5_Duplicates::Last_Wins;
    std::string error;

    // Keeps the first message, with pos as it stands at the call, and returns false so that
    // callers can write "return fail(...)".
    bool fail(const char* what) {
        if (error.empty()) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s at offset %zu", what, pos);
            error = buf;
        }
        return false;
    }

    bool at_end() const { return pos >= s.size(); }
    // Gives 0 past the end, so tests for a digit or a punctuation mark fail there without a bounds
    // check. A NUL byte in the text also gives 0, which is why loops that must tell the two apart
    // ask at_end.
    unsigned char peek(size_t ahead = 0) const {
        return pos + ahead < s.size() ? static_cast<unsigned char>(s[pos + ahead]) : 0;
    }
    bool starts_with(std::string_view w) const { return s.substr(pos, w.size()) == w; }

    // Multi-byte white space of JSON5: NBSP, LS, PS, BOM and the other Zs.
    size_t unicode_space_len() const {
        static const char* const spaces[] = {
            "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBB\xBF", "\xE1\x9A\x80",
            "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
            "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
            "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
        };
        for (const char* sp : spaces) {
            std::string_view w(sp);
            if (starts_with(w)) return w.size();
        }
        return 0;
    }

    // Skips any mix of white space and comments. Reaching the end is success; false means an
    // unclosed block comment, so callers have to check the result.
    bool skip_space() {
        while (!at_end()) {
            unsigned char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++pos;
            } else if (c == '/' && peek(1) == '/') {
                pos += 2;
                // Stops before the line terminator, which the outer loop then takes as white
                // space.
                while (!at_end() && peek() != '\n' && peek() != '\r' && !starts_with("\xE2\x80\xA8") &&
                       !starts_with("\xE2\x80\xA9"))
                    ++pos;
            } else if (c == '/' && peek(1) == '*') {
                size_t end = s.find("*/", pos + 2);
                if (end == std::string_view::npos) return fail("unterminated comment");
                pos = end + 2;
            } else if (size_t n = c >= 0x80 ? unicode_space_len() : 0) {
                pos += n;
            } else {
                break;
            }
        }
        return true;
    }

    // Writes the shortest UTF-8 form, six bits to each continuation byte: 0x20AC becomes E2 82 AC.
    // Callers pass at most 0x10FFFF and no surrogates.
    static void append_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    static int hex_digit(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads exactly count digits and leaves pos after them, or on the offending byte when it
    // fails. Callers ask for 2 or 4, so v cannot overflow.
    bool read_hex(int count, uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            int d = hex_digit(peek());
            if (d < 0) return fail("bad hexadecimal escape");
            v = v * 16 + static_cast<uint32_t>(d);
            ++pos;
        }
        *out = v;
        return true;
    }

    // After the backslash of \u: one code point, surrogate pairs joined.
    bool read_unicode_escape(std::string& out) {
        uint32_t cp;
        if (!read_hex(4, &cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
            size_t save = pos;
            pos += 2;
            uint32_t low;
            if (!read_hex(4, &low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits. For D83D DE00 this is 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
                pos = save;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        append_utf8(out, cp);
        return true;
    }

    // Expects pos on the opening quote and appends the decoded text to out. Only the same kind of
    // quote ends the string, so the other kind may appear inside unescaped.
    bool parse_string(std::string& out) {
        unsigned char quote = peek();
        ++pos;
        for (;;) {
            if (at_end()) return fail("unterminated string");
            unsigned char c = peek();
            if (c == quote) {
                ++pos;
                return true;
            }
            if (c == '\n' || c == '\r') return fail("line break in string");
            if (c != '\\') {
                // Copies one byte at a time, so a multi-byte character passes through unchanged
                // over several turns.
                out += static_cast<char>(c);
                ++pos;
                continue;
            }
            ++pos;
            if (at_end()) return fail("unterminated string");
            unsigned char e = peek();
            // Tested before the escape byte is consumed, because starts_with compares from pos and
            // needs all three bytes of the separator.
            if (starts_with("\xE2\x80\xA8") || starts_with("\xE2\x80\xA9")) {
                pos += 3;  // line continuation
                continue;
            }
            ++pos;
            switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '\n': break;
            // CR LF counts as one line continuation. Without the extra step the LF would be read
            // next and fail as a line break in the string.
            case '\r':
                if (peek() == '\n') ++pos;
                break;
            // \0 stands for a NUL only when no digit follows; std::string keeps it as an ordinary
            // character.
            case '0':
                if (peek() >= '0' && peek() <= '9') return fail("octal escape");
                out += '\0';
                break;
            case 'x': {
                uint32_t v;
                if (!read_hex(2, &v)) return false;
                // The value is a code point, not a raw byte: \xE9 is stored as the two bytes C3
                // A9.
                append_utf8(out, v);
                break;
            }
            case 'u':
                if (!read_unicode_escape(out)) return false;
                break;
            // Any other character stands for itself, which covers quotes, the backslash and the
            // slash. For a multi-byte character this adds the first byte and the main loop copies
            // the rest.
            default:
                if (e >= '1' && e <= '9') return fail("digit escape");
                out += static_cast<char>(e);
                break;
            }
        }
    }

    static bool ident_start(unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
    }
    static bool ident_part(unsigned char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

    // Reads an unquoted member name up to the first byte that cannot belong to it. The caller has
    // already skipped white space.
    bool parse_identifier(std::string& out) {
        if (!(ident_start(peek()) || (peek() == '\\' && peek(1) == 'u'))) return fail("expected member name");
        while (!at_end()) {
            unsigned char c = peek();
            if (c == '\\' && peek(1) == 'u') {
                pos += 2;
                if (!read_unicode_escape(out)) return false;
            } else if (ident_part(c) && !(c >= 0x80 && unicode_space_len() > 0)) {
                out += static_cast<char>(c);
                ++pos;
            } else {
                break;
            }
        }
        return true;
    }

    // Sets number on success, and is_integer with integer only when the exact value is known. It
    // relies on v being freshly constructed, since is_integer is never cleared. What follows the
    // number is left to the caller: in "[12x]" the array reader rejects the "x".
    bool parse_number(Json5_Value* v) {
        v->kind = Json5_Kind::Number;
        size_t start = pos;
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            ++pos;
        }
        if (starts_with("Infinity")) {
            pos += 8;
            v->number = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        if (starts_with("NaN")) {
            pos += 3;
            v->number = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            pos += 2;
            if (hex_digit(peek()) < 0) return fail("bad hexadecimal number");
            // The digits are gathered twice: d keeps the magnitude at any length, while u is exact
            // for as long as the digits fit in 64 bits.
            double d = 0;
            uint64_t u = 0;
            bool fits = true;
            while (hex_digit(peek()) >= 0) {
                unsigned dig = static_cast<unsigned>(hex_digit(peek()));
                // Checked before the shift: a larger u would lose its top bits when moved left by
                // four.
                if (u > (std::numeric_limits<uint64_t>::max() >> 4)) fits = false;
                u = (u << 4) | dig;
                d = d * 16 + dig;
                ++pos;
            }
            v->number = negative ? -d : d;
            // The sign is applied only after this test, so the casts and the negation cannot
            // overflow. 0xFFFFFFFFFFFFFFFF fits u but not int64_t, so it is kept only as a double.
            if (fits && u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                v->is_integer = true;
                v->integer = negative ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
            }
            return true;
        }
        size_t int_digits = 0, frac_digits = 0;
        bool fraction = false, exponent = false;
        if (peek() == '0' && peek(1) >= '0' && peek(1) <= '9') return fail("leading zero");
        while (peek() >= '0' && peek() <= '9') ++pos, ++int_digits;
        if (peek() == '.') {
            fraction = true;
            ++pos;
            while (peek() >= '0' && peek() <= '9') ++pos, ++frac_digits;
        }
        // A digit on either side of the point is enough: "5." and ".5" pass, "." and a bare sign
        // do not.
        if (int_digits == 0 && frac_digits == 0) return fail("bad number");
        if (peek() == 'e' || peek() == 'E') {
            exponent = true;
            ++pos;
            if (peek() == '+' || peek() == '-') ++pos;
            if (!(peek() >= '0' && peek() <= '9')) return fail("bad exponent");
            while (peek() >= '0' && peek() <= '9') ++pos;
        }
        // strtod and strtoll need a terminated string, which a view does not promise, so the token
        // is copied.
        std::string text(s.substr(start, pos - start));
        if (!text.empty() && text[0] == '+') text.erase(0, 1);
        v->number = std::strtod(text.c_str(), nullptr);
        if (!fraction && !exponent) {
            // strtoll reports overflow through errno and does not clear it on success, so an older
            // error, even one from strtod above, would spoil the test. 9223372036854775808
            // overflows here and stays a double only.
            errno = 0;
            char* end = nullptr;
            long long i = std::strtoll(text.c_str(), &end, 10);
            if (errno == 0 && end && *end == '\0') {
                v->is_integer = true;
                v->integer = i;
            }
        }
        return true;
    }

    // Skips white space before the value but not after it; each caller does that before looking
    // for its delimiter. v must be freshly constructed: the "false" branch, for example, leaves
    // boolean at its default.
    bool parse_value(Json5_Value* v, int depth) {
        if (depth > k_max_depth) return fail("nesting too deep");
        if (!skip_space()) return false;
        if (at_end()) return fail("expected a value");
        unsigned char c = peek();
        if (c == '{') return parse_object(v, depth);
        if (c == '[') return parse_array(v, depth);
        if (c == '"' || c == '\'') {
            v->kind = Json5_Kind::String;
            return parse_string(v->string);
        }
        if (starts_with("true")) {
            pos += 4;
            v->kind = Json5_Kind::Bool;
            v->boolean = true;
            return true;
        }
        if (starts_with("false")) {
            pos += 5;
            v->kind = Json5_Kind::Bool;
            return true;
        }
        if (starts_with("null")) {
            pos += 4;
            v->kind = Json5_Kind::Null;
            return true;
        }
        // "I" and "N" lead to Infinity and NaN. Another word with those initials has no digits and
        // ends as "bad number".
        if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'I' || c == 'N')
            return parse_number(v);
        return fail("unexpected character");
    }

    bool parse_array(Json5_Value* v, int depth) {
        v->kind = Json5_Kind::Array;
        ++pos;
        for (;;) {
            if (!skip_space()) return false;
            // This test at the top of the loop accepts both an empty array and a comma before the
            // bracket. "[,]" still fails, because parse_value then meets the comma.
            if (peek() == ']') {
                ++pos;
                return true;
            }
            // The element is parsed in place. Nested values grow their own vectors, so the pointer
            // to back() stays valid during the call.
            v->items.emplace_back();
            if (!parse_value(&v->items.back(), depth + 1)) return false;
            if (!skip_space()) return false;
            if (peek() == ',') {
                ++pos;
                continue;
            }
            if (peek() == ']') {
                ++pos;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool parse_object(Json5_Value* v, int depth) {
        v->kind = Json5_Kind::Object;
        ++pos;
        // Maps each name to its position in members, so finding a repeat needs no scan. Positions
        // stay right when push_back reallocates, where pointers would not.
        std::unordered_map<std::string, size_t> index;
        for (;;) {
            if (!skip_space()) return false;
            if (peek() == '}') {
                ++pos;
                return true;
            }
            std::string name;
            if (peek() == '"' || peek() == '\'') {
                if (!parse_string(name)) return false;
            } else if (!parse_identifier(name)) {
                return false;
            }
            if (!skip_space()) return false;
            if (peek() != ':') return fail("expected ':'");
            ++pos;
            Json5_Value value;
            if (!parse_value(&value, depth + 1)) return false;
            auto found = index.find(name);
            if (found != index.end()) {
                if (duplicates == Json5_Duplicates::Reject) return fail("repeated member name");
                // The later value takes the slot of the first: {a:1, b:2, a:3} gives a=3, then
                // b=2.
                v->members[found->second].value = std::move(value);
            } else {
                // The name is copied into the index and the size taken before the push, because
                // the next line moves the name away and adds the element.
                index.emplace(name, v->members.size());
                v->members.push_back(Json5_Member{std::move(name), std::move(value)});
            }
            if (!skip_space()) return false;
            if (peek() == ',') {
                ++pos;
                continue;
            }
            if (peek() == '}') {
                ++pos;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }
};

}  // namespace

bool json5_parse(std::string_view text, Json5_Duplicates duplicates, Json5_Value* out, std::string* error) {
    Json5_Parser p;
    p.s = text;
    p.duplicates = duplicates;
    // pos moves rather than the view, so offsets in messages still count from the start of the
    // caller's text.
    if (p.starts_with("\xEF\xBB\xBF")) p.pos = 3;
    Json5_Value v;
    // White space and comments may follow the value; anything else is an error. Empty input fails
    // with "expected a value at offset 0".
    bool ok = p.parse_value(&v, 0) && p.skip_space();
    if (ok && !p.at_end()) ok = p.fail("text after the value");
    // The tree is built in a local, so a failure leaves *out as a default Null value and never
    // half filled.
    if (!ok) {
        if (error) *error = p.error;
        *out = Json5_Value{};
        return false;
    }
    *out = std::move(v);
    return true;
}

// The pointer refers into object and holds only while that object lives and its members are
// unchanged. A member written as null gives a pointer to a Null value, not a null pointer.
const Json5_Value* json5_member(const Json5_Value& object, std::string_view name) {
    if (object.kind != Json5_Kind::Object) return nullptr;
    for (const Json5_Member& m : object.members)
        if (m.name == name) return &m.value;
    return nullptr;
}

int64_t json5_truncate_i64(const Json5_Value& v) {
    if (v.kind != Json5_Kind::Number) return 0;
    // Taken first because a double cannot hold every integer above 2^53: 9007199254740993 would
    // come back as 9007199254740992.
    if (v.is_integer) return v.integer;
    double d = v.number;
    if (std::isnan(d)) return 0;
    // This constant rounds to 2^63 as a double, so the test catches every value too large for the
    // cast, whose result would be undefined. Infinity ends here too.
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

std::string json5_string_or(const Json5_Value& object, std::string_view name, std::string_view fallback) {
    const Json5_Value* v = json5_member(object, name);
    if (v && v->kind == Json5_Kind::String) return v->string;
    return std::string(fallback);
}

bool json5_bool_or(const Json5_Value& object, std::string_view name, bool fallback) {
    const Json5_Value* v = json5_member(object, name);
    if (v && v->kind == Json5_Kind::Bool) return v->boolean;
    return fallback;
}

// Any number counts as present: 3.7 gives 3 and NaN gives 0, not the fallback. The text "42" does
// give the fallback.
int64_t json5_i64_or(const Json5_Value& object, std::string_view name, int64_t fallback) {
    const Json5_Value* v = json5_member(object, name);
    if (v && v->kind == Json5_Kind::Number) return json5_truncate_i64(*v);
    return fallback;
}
