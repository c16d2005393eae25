// OSC and DCS strings: titles and labels, palette, special and dynamic
// colours, the OSC 52 store, XTGETTCAP and DECRQSS, and the reply builders.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fast_parser.h"
#include "log.h"

// Interprets finished OSC and DCS strings, changes titles, colours and clipboard data accordingly,
// and builds the replies. The two dispatch functions read string_buf, pick a handler by number or
// prefix, and pass it the remaining text, which is mostly split at ';' into views of that buffer.
// Replies are assembled on the stack through Out and then queued as response bytes. Those of
// variable length first lower the writer's capacity by the terminator's length and raise it again
// just before the terminator, so a full payload can't push it out.
size_t append_int_dec(char* buffer, size_t capacity, size_t pos, int64_t value) {
    char tmp[24];
    size_t n = 0;
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude has no
    // signed counterpart.
    uint64_t mag = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        // Digits come out lowest first, so they are collected here and copied in reverse below.
        tmp[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag && n < 20);
    if (value < 0 && pos < capacity) buffer[pos++] = '-';
    while (n && pos < capacity) buffer[pos++] = tmp[--n];
    return pos;
}

namespace {
// Writer over a caller's buffer. Bytes beyond cap are dropped silently, so callers needn't check
// each write, but must reserve room for whatever has to survive.
struct Out {
    char* buf;
    size_t cap;
    size_t len = 0;
    void put(char c) {
        if (len < cap) buf[len++] = c;
    }
    void str(const char* s) {
        while (*s) put(*s++);
    }
    void num(int64_t v) { len = append_int_dec(buf, cap, len, v); }
    // Always writes four digits, highest first: 0x00E5 becomes 00e5.
    void hex4(uint16_t v) {
        static const char* d = "0123456789abcdef";
        for (int sh = 12; sh >= 0; sh -= 4) put(d[(v >> sh) & 0xF]);
    }
};

// Asked for ahead of put_st, so that a reply can reserve the terminator's room.
size_t st_len(const Fast_Parser* p) {
    size_t n;
    parser_string_terminator(p, &n);
    return n;
}

void put_st(Out& o, const Fast_Parser* p) {
    size_t n;
    const uint8_t* t = parser_string_terminator(p, &n);
    for (size_t i = 0; i < n; i++) o.put(char(t[i]));
}

int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty field counts as no number; otherwise parse_dec would turn it into index 0.
bool all_digits(const uint8_t* s, size_t n) {
    if (n == 0) return false;
    for (size_t i = 0; i < n; i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Expects digits only, which callers check with all_digits. Stopping at 1000000 prevents overflow
// and still lies above every index limit used here.
int64_t parse_dec(const uint8_t* s, size_t n) {
    int64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        v = v * 10 + (s[i] - '0');
        if (v > 1000000) return 1000000;
    }
    return v;
}

// A view into the string it was split from: it has no terminating zero and is valid only as long
// as that buffer is.
struct Item {
    const uint8_t* s;
    size_t n;
};

std::vector<Item> split(const uint8_t* s, size_t n, uint8_t sep) {
    std::vector<Item> items;
    size_t start = 0;
    // Going one step past the end closes the last field, and i == n is tested first so that s[n]
    // is not read. Empty fields are kept: "a;;b" gives lengths 1, 0 and 1, and empty input gives
    // one empty item.
    for (size_t i = 0; i <= n; i++) {
        if (i == n || s[i] == sep) {
            items.push_back(Item{s + start, i - start});
            start = i + 1;
        }
    }
    return items;
}

// Length of the valid UTF-8 sequence at s (1 when the byte does not start one)
// and its code point.
size_t utf8_decode(const uint8_t* s, size_t n, uint32_t* cp, bool* valid) {
    // Reads a byte at once, so n must be at least 1.
    uint8_t b = s[0];
    size_t need;
    uint32_t v;
    *valid = false;
    *cp = b;
    if (b < 0x80) {
        *valid = true;
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms, so they are treated as single invalid bytes.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        v = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        v = b & 0x07;
    } else {
        return 1;
    }
    // need counts the bytes after the first, so a sequence cut off by the end of input falls back
    // to one invalid byte.
    if (need >= n) return 1;
    for (size_t i = 1; i <= need; i++) {
        if ((s[i] & 0xC0) != 0x80) return 1;
        // Each following byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
        v = (v << 6) | (s[i] & 0x3F);
    }
    *cp = v;
    *valid = true;
    return need + 1;
}
}  // namespace

// Titles and labels are echoed back by the XTWINOPS reports, so control
// characters are removed before storing: a title holding CR or ESC could
// otherwise type into the shell. C1 controls are recognised as decoded code
// points so multi-byte UTF-8 titles survive intact.
static size_t sanitize_label(const uint8_t* in, size_t n, uint8_t* out, size_t cap) {
    size_t o = 0;
    size_t i = 0;
    while (i < n) {
        uint32_t cp;
        bool valid;
        size_t len = utf8_decode(in + i, n - i, &cp, &valid);
        // A lone 0x9B is judged by its byte value and removed, as is C2 9B, which decodes to 0x9B.
        // C4 9B decodes to 0x11B and stays.
        bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (!control) {
            // Stops before a character that doesn't fit whole, so a shortened label never ends
            // inside a sequence.
            if (o + len > cap) break;
            std::memcpy(out + o, in + i, len);
            o += len;
        }
        i += len;
    }
    return o;
}

// Replies reach the shell as typed input, so none repeats text the output
// stream chose: a planted word followed by the user's Return would run. Only
// request text from a small fixed alphabet is echoed (hexadecimal capability
// names, clipboard selection letters); anything else is left out.
static bool all_hex(const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (hex_value(s[i]) < 0) return false;
    return true;
}

static bool is_selection_letter(uint8_t c) {
    return c == 'c' || c == 'p' || c == 'q' || c == 's' || (c >= '0' && c <= '7');
}

// Stores a title or label as bytes with a separate length, so dst needs room for 255 bytes. When
// hexadecimal titles are on, one bad digit, an odd length or an empty text makes the whole text
// count as plain.
void parser_set_title_text(Fast_Parser* p, uint8_t* dst, uint8_t* dst_len, const uint8_t* text, size_t length) {
    uint8_t decoded[256];
    size_t dn = 0;
    bool hex_ok = false;
    if (p->title_set_hex && length > 0 && length % 2 == 0) {
        hex_ok = true;
        for (size_t i = 0; i + 1 < length; i += 2) {
            int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
            if (hi < 0 || lo < 0) {
                hex_ok = false;
                break;
            }
            // Digits beyond the 255th byte are still checked but no longer stored.
            if (dn < 255) decoded[dn++] = uint8_t(hi * 16 + lo);
        }
    }
    const uint8_t* src = hex_ok ? decoded : text;
    size_t n = hex_ok ? dn : std::min<size_t>(length, 255);
    *dst_len = uint8_t(sanitize_label(src, n, dst, 255));
}

// A negative index leaves out the index field, which is the form for dynamic colours: prefix 11
// gives 11;rgb: where a palette entry gives 4;1;rgb: before the components.
void parser_reply_color(Fast_Parser* p, int prefix, int index, Xcms_RGB16 c) {
    char buf[64];
    Out o{buf, sizeof(buf)};
    o.str("\x1b]");
    o.num(prefix);
    o.put(';');
    if (index >= 0) {
        o.num(index);
        o.put(';');
    }
    o.str("rgb:");
    o.hex4(c.r);
    o.put('/');
    o.hex4(c.g);
    o.put('/');
    o.hex4(c.b);
    put_st(o, p);
    parser_queue_response_bytes(p, buf, o.len);
}

void parser_reply_osc52(Fast_Parser* p, const uint8_t* selection, size_t selection_len) {
    char buf[512];
    size_t stn = st_len(p);
    size_t limit = sizeof(buf) - stn;
    Out o{buf, limit};
    o.str("\x1b]52;");
    size_t kept = 0;
    for (size_t i = 0; i < selection_len; i++)
        if (is_selection_letter(selection[i])) {
            o.put(char(selection[i]));
            kept++;
        }
    // With no usable selection letter in the request, s0 stands in, so the field is never empty.
    if (kept == 0) o.str("s0");
    o.put(';');
    for (uint8_t b : p->osc52_data) o.put(char(b));
    o.cap = sizeof(buf);
    put_st(o, p);
    parser_queue_response_bytes(p, buf, o.len);
}

void parser_reply_label(Fast_Parser* p, const char* prefix, const uint8_t* bytes, size_t length, bool hex) {
    char buf[1024];
    size_t stn = st_len(p);
    Out o{buf, sizeof(buf) - stn};
    o.str(prefix);
    static const char* d = "0123456789abcdef";
    for (size_t i = 0; i < length; i++) {
        if (hex) {
            // Writes both digits of a byte or neither, so the hexadecimal text always has an even
            // length.
            if (o.len + 2 > o.cap) break;
            o.put(d[bytes[i] >> 4]);
            o.put(d[bytes[i] & 0xF]);
        } else {
            o.put(char(bytes[i]));
        }
    }
    o.cap = sizeof(buf);
    put_st(o, p);
    parser_queue_response_bytes(p, buf, o.len);
}

// Replaces the stored data, keeping only characters of the two common base64 alphabets; line
// breaks and other bytes are dropped. The text is stored still encoded. Without an allocator the
// earlier data stays.
void parser_set_osc52_data(Fast_Parser* p, const uint8_t* text, size_t length) {
    if (!p->has_allocator) {
        VX_LOG_WARN("fast_terminal: osc52 allocator missing; dropping clipboard data");
        return;
    }
    p->osc52_data.clear();
    for (size_t i = 0; i < length; i++) {
        uint8_t c = text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' ||
            c == '_' || c == '-')
            p->osc52_data.push_back(c);
    }
}

// ---- OSC ----------------------------------------------------------------------

static void osc_palette(Fast_Parser* p, int number, const uint8_t* text, size_t n) {
    // The text is a list of index and value pairs handled in order, so a query placed after a
    // change of the same index reports the new colour.
    std::vector<Item> items = split(text, n, ';');
    size_t i = 0;
    int max_index = number == 4 ? 263 : 7;
    while (i < items.size()) {
        // An empty field is skipped alone, not with a partner, so in ";1;?" the 1 still pairs with
        // the question mark.
        if (items[i].n == 0) {
            i++;
            continue;
        }
        if (i + 1 >= items.size()) break;
        Item idx = items[i], value = items[i + 1];
        i += 2;
        if (!all_digits(idx.s, idx.n)) continue;
        int64_t index = parse_dec(idx.s, idx.n);
        if (index > max_index) continue;
        Xcms_RGB16* target = number == 4 ? &p->palette_colors[index] : &parser_special_colors(p)[index];
        if (value.n == 1 && value.s[0] == '?') {
            parser_reply_color(p, number, int(index), *target);
            continue;
        }
        Xcms_RGB16 c;
        // The target is written only after a successful parse; an unreadable colour leaves the
        // entry as it was.
        if (xcms_parse_color(reinterpret_cast<const char*>(value.s), value.n, &c)) *target = c;
    }
}

// Tells whether a default still has its starting value: black for index 1 and 0xE5E5 in all
// components for the others.
static bool dynamic_default_initial(const Fast_Parser*, int idx, Xcms_RGB16 c) {
    return idx == 1 ? (c.r == 0 && c.g == 0 && c.b == 0) : (c.r == 0xE5E5 && c.g == 0xE5E5 && c.b == 0xE5E5);
}

// Each further field applies to the next number: OSC 10 with two colours sets 10 and 11. An empty
// field is passed over without advancing the number.
static void osc_dynamic(Fast_Parser* p, int number, const uint8_t* text, size_t n) {
    for (const Item& item : split(text, n, ';')) {
        if (item.n == 0) continue;
        // Bounds the index, as a long list could otherwise run past number 19, index 9.
        if (number > 19) break;
        int idx = number - 10;
        if (item.n == 1 && item.s[0] == '?') {
            parser_reply_color(p, number, -1, p->dynamic_colors[idx]);
        } else {
            Xcms_RGB16 c;
            if (xcms_parse_color(reinterpret_cast<const char*>(item.s), item.n, &c)) {
                p->dynamic_colors[idx] = c;
                // The first colour set also becomes the default, so a later reset with 110 to 119
                // returns to it. Further changes leave the default alone once it differs from the
                // starting value.
                if (dynamic_default_initial(p, idx, p->dynamic_defaults[idx])) p->dynamic_defaults[idx] = c;
            }
        }
        number++;
    }
}

static void osc_reset_palette(Fast_Parser* p, int number, const uint8_t* text, size_t n) {
    // Without a list everything is reset: the palette for 104, the eight special colours for 105.
    if (n == 0) {
        if (number == 104) parser_init_palette(p);
        else
            for (int i = 0; i < 8; i++) parser_reset_special_color(p, i);
        return;
    }
    for (const Item& item : split(text, n, ';')) {
        if (!all_digits(item.s, item.n)) continue;
        int64_t index = parse_dec(item.s, item.n);
        // Single entries return to the host's palette, and an index out of range is ignored.
        if (number == 104 && index <= 255) p->palette_colors[index] = p->host_palette[index];
        if (number == 105 && index <= 7) parser_reset_special_color(p, int(index));
    }
}

static void osc_clipboard(Fast_Parser* p, const uint8_t* text, size_t n) {
    const uint8_t* semi = static_cast<const uint8_t*>(std::memchr(text, ';', n));
    // A request with no data after the selection empties the store, whether or not the ';' is
    // there.
    if (!semi || semi + 1 == text + n) {
        p->osc52_data.clear();
        return;
    }
    size_t sel_len = size_t(semi - text);
    const uint8_t* data = semi + 1;
    size_t data_len = n - sel_len - 1;
    // A lone question mark asks for the stored data and leaves it unchanged.
    if (data_len == 1 && data[0] == '?') {
        parser_reply_osc52(p, text, sel_len);
        return;
    }
    parser_set_osc52_data(p, data, data_len);
}

void parser_dispatch_osc(Fast_Parser* p) {
    if (p->string_len == 0) return;
    // A string that was cut short is dropped whole, since its remaining part could name a
    // different colour or title than was sent.
    if (p->string_truncated) {
        p->string_len = 0;
        p->string_truncated = false;
        return;
    }
    const uint8_t* s = p->string_buf;
    size_t n = p->string_len;
    size_t i = 0;
    int64_t number = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        // Growth stops once the number reaches 100000, which prevents overflow, while the digits
        // are still consumed. Such a number matches no case.
        if (number < 100000) number = number * 10 + (s[i] - '0');
        i++;
    }
    if (i < n && s[i] == ';') i++;
    const uint8_t* text = s + i;
    size_t tn = n - i;
    switch (number) {
    case 0:
        parser_set_title_text(p, p->title_buf, &p->title_len, text, tn);
        parser_set_title_text(p, p->icon_buf, &p->icon_len, text, tn);
        break;
    case 1: parser_set_title_text(p, p->icon_buf, &p->icon_len, text, tn); break;
    case 2: parser_set_title_text(p, p->title_buf, &p->title_len, text, tn); break;
    case 4:
    case 5: osc_palette(p, int(number), text, tn); break;
    case 52: osc_clipboard(p, text, tn); break;
    case 104:
    case 105: osc_reset_palette(p, int(number), text, tn); break;
    default:
        // Numbers 10 to 19 and 110 to 119 map to the same ten entries, so 111 restores what 11
        // changed. Any text after a reset number is ignored.
        if (number >= 10 && number <= 19) osc_dynamic(p, int(number), text, tn);
        else if (number >= 110 && number <= 119) p->dynamic_colors[number - 110] = p->dynamic_defaults[number - 110];
        break;
    }
}

// ---- DCS ----------------------------------------------------------------------

static void put_upper_hex(Out& o, const uint8_t* s, size_t n) {
    static const char* d = "0123456789ABCDEF";
    for (size_t i = 0; i < n; i++) {
        o.put(d[s[i] >> 4]);
        o.put(d[s[i] & 0xF]);
    }
}

// Every non-empty name gets a reply of its own, so one failing name doesn't affect the others.
static void xtgettcap(Fast_Parser* p, const uint8_t* text, size_t n) {
    for (const Item& item : split(text, n, ';')) {
        if (item.n == 0) continue;
        char buf[256];
        Out o{buf, sizeof(buf) - st_len(p)};
        // 128 digits decode to 64 bytes, exactly the size of name.
        bool ok = item.n % 2 == 0 && item.n <= 128;
        uint8_t name[64];
        size_t nn = 0;
        for (size_t i = 0; ok && i < item.n; i += 2) {
            int hi = hex_value(item.s[i]), lo = hex_value(item.s[i + 1]);
            if (hi < 0 || lo < 0) ok = false;
            else if (nn < sizeof(name)) name[nn++] = uint8_t(hi * 16 + lo);
        }
        if (ok) {
            for (size_t i = 0; i < item.n; i++)
                if (hex_value(item.s[i]) < 0) ok = false;
        }
        const Fast_Tcap_Entry* found = nullptr;
        if (ok) {
            for (size_t k = 0; k < FAST_TCAP_COUNT; k++) {
                const char* nm = FAST_TCAP_TABLE[k].name;
                // The decoded name has no terminating zero, so lengths are compared first and then
                // the bytes.
                if (std::strlen(nm) == nn && std::memcmp(nm, name, nn) == 0) {
                    found = &FAST_TCAP_TABLE[k];
                    break;
                }
            }
        }
        if (!found) {
            o.str("\x1bP0+r");
            // The echo is limited to hexadecimal digits and put in upper case; with any other
            // character the failure reply carries no name.
            if (all_hex(item.s, item.n))
                for (size_t i = 0; i < std::min<size_t>(item.n, 256); i++) {
                    uint8_t c = item.s[i];
                    o.put(char(c >= 'a' && c <= 'f' ? c - 32 : c));
                }
        } else {
            o.str("\x1bP1+r");
            put_upper_hex(o, name, nn);
            size_t vn = std::strlen(found->value);
            // A capability with an empty value is confirmed by its name alone, without the '='.
            if (vn) {
                o.put('=');
                put_upper_hex(o, reinterpret_cast<const uint8_t*>(found->value), vn);
            }
        }
        o.cap = sizeof(buf);
        put_st(o, p);
        parser_queue_response_bytes(p, buf, o.len);
    }
}

// The whole request must match, so "q" alone is not taken for " q" or "\"q".
static bool pt_is(const uint8_t* s, size_t n, const char* want) { return std::strlen(want) == n && std::memcmp(s, want, n) == 0; }

// One pen colour in the SGR form that sets it, appended after ';' (nothing
// for the default): base colours and palette entries below 16 as 30-37 and
// 90-97 (40-47 and 100-107 for the background), other entries and direct
// colours in the colon forms, as xterm reports them.
static void put_sgr_color(Out& v, Packed_Color c, bool background) {
    // The colour's kind sits in bits 24 to 27 and its value in the low 24 bits.
    const uint32_t kind = (c >> 24) & 0xF, value = c & 0xFFFFFF;
    if (kind == 1 || (kind == 2 && value < 16)) {
        const uint32_t n = value & 0xF;
        v.put(';');
        // Entry 3 gives 33, or 43 as background; entry 9 gives 90 + 9 - 8 = 91, or 101.
        v.num(n < 8 ? (background ? 40 : 30) + n : (background ? 100 : 90) + n - 8);
    } else if (kind == 2) {
        v.str(background ? ";48:5:" : ";38:5:");
        v.num(value & 0xFF);
    } else if (kind == 3) {
        // The empty field between the colons is the colour space, so parser_parse_extended_color
        // reads this text back through its five-field branch.
        v.str(background ? ";48:2::" : ";38:2::");
        v.num(value & 0xFF);
        v.put(':');
        v.num((value >> 8) & 0xFF);
        v.put(':');
        v.num((value >> 16) & 0xFF);
    }
}

// The whole pen as one SGR sequence, attributes in xterm's order.
static void put_sgr_state(Out& v, const Fast_Parser* p) {
    // The leading 0 makes the sequence start from a reset pen, so only what is on needs listing:
    // bold with italic gives 0;1;3.
    v.put('0');
    const struct {
        bool on;
        const char* code;
    } attrs[] = {
        {(p->pen_attrs & Attr_Bold) != 0, ";1"},          {(p->pen_attrs & Attr_Underline) != 0, ";4"},
        {(p->pen_attrs & Attr_Blink) != 0, ";5"},         {(p->pen_attrs & Attr_Inverse) != 0, ";7"},
        {(p->pen_ext_attrs & Ext_Invisible) != 0, ";8"}, {(p->pen_attrs & Attr_Dim) != 0, ";2"},
        {(p->pen_attrs & Attr_Italic) != 0, ";3"},        {(p->pen_attrs & Attr_Strikethrough) != 0, ";9"},
        {(p->pen_attrs & Attr_Double_Underline) != 0, ";21"},
    };
    for (const auto& a : attrs)
        if (a.on) v.str(a.code);
    put_sgr_color(v, p->pen_fg, false);
    put_sgr_color(v, p->pen_bg, true);
}

// The value is built first in vbuf, because the reply's opening depends on whether the request was
// known. A known request is repeated after its value, as in 1$r1;24r for the scroll region.
static void decrqss(Fast_Parser* p, const uint8_t* pt, size_t n) {
    char vbuf[96];
    Out v{vbuf, sizeof(vbuf)};
    bool known = true;
    if (pt_is(pt, n, "m")) {
        put_sgr_state(v, p);
    } else if (pt_is(pt, n, "r")) {
        int64_t rows = p->screen ? p->screen->rows : 0;
        v.num(p->scroll_top + 1);
        v.put(';');
        // scroll_bottom is one past the last row counted from 0, which equals the last row counted
        // from 1, so it needs no + 1 as scroll_top does.
        v.num(p->scroll_bottom < 1 ? rows : p->scroll_bottom);
    } else if (pt_is(pt, n, "s")) {
        v.num(p->margin_left + 1);
        v.put(';');
        // margin_right is the last column itself, so both margins are raised by one: 0 and 79 are
        // reported as 1;80.
        v.num(p->margin_right + 1);
    } else if (pt_is(pt, n, "t")) {
        v.num(p->decslpp);
    } else if (pt_is(pt, n, " q")) {
        v.num(p->cursor_style);
    } else if (pt_is(pt, n, "\"q")) {
        v.num(p->dec_protect ? 1 : 0);
    } else if (pt_is(pt, n, "\"p")) {
        // The level follows the 6 as its second digit, so level 4 is reported as 64.
        v.put('6');
        v.num(p->vt_level);
        v.put(';');
        v.num(p->decscl_7bit);
    } else if (pt_is(pt, n, "*x")) {
        v.num(p->decsace);
    } else if (pt_is(pt, n, "$}")) {
        v.num(p->decsasd);
    } else if (pt_is(pt, n, "*|")) {
        v.num(p->decsnls);
    } else if (pt_is(pt, n, "$~")) {
        v.num(p->decssdt);
    } else if (pt_is(pt, n, "+q")) {
        v.num(p->decelf);
    } else if (pt_is(pt, n, "*}")) {
        v.num(p->declfkc);
    } else if (pt_is(pt, n, "+r")) {
        v.num(p->decsmkr);
    } else {
        known = false;
    }
    char buf[256];
    Out o{buf, sizeof(buf) - st_len(p)};
    // An unknown request is answered as invalid without repeating it.
    o.str(known ? "\x1bP1$r" : "\x1bP0$r");
    for (size_t i = 0; i < v.len; i++) o.put(vbuf[i]);
    if (known) {
        // Repeating the request is possible here because it equals one of the fixed strings tested
        // above.
        for (size_t i = 0; i < n; i++) o.put(char(pt[i]));
    }
    o.cap = sizeof(buf);
    put_st(o, p);
    parser_queue_response_bytes(p, buf, o.len);
}

// Handles only requests beginning with +q or $q and ignores the rest. A bare +q gets no reply,
// whereas a bare $q reaches decrqss with no text and is answered as invalid.
void parser_dispatch_dcs(Fast_Parser* p) {
    if (p->string_len == 0) return;
    if (p->string_truncated) {
        p->string_len = 0;
        p->string_truncated = false;
        return;
    }
    size_t n = p->string_len;
    const uint8_t* s = p->string_buf;
    if (n < 2) return;
    if (s[0] == '+' && s[1] == 'q' && n >= 3)
        xtgettcap(p, s + 2, n - 2);
    else if (s[0] == '$' && s[1] == 'q')
        decrqss(p, s + 2, n - 2);
}
