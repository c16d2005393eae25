// Cell text buffer, raw-value conversions and formatting, plain text of a
// cell content.
//
// Sections: text buffer · conversions · formatter · plain text
#include "vxui_grid_cell_types.h"

#include "grid_temp_text.h"
#include "shown_text.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

// ---- Text buffer -------------------------------------------------------------

void cell_text_buf_clear(Cell_Text_Buffer* buf) {
    // Zeroing the block invalidates every view handed out from it since the last clear, so this
    // must run before a build formats its cells, not between formatting and drawing.
    if (!buf) return;
    std::memset(buf->data, 0, sizeof buf->data);
    buf->used = 0;
}

// A text that fills the remaining space exactly is still copied, since no terminator is stored.
// Getting `text` itself back means the caller's storage must outlive the view; callers can tell
// the two cases apart by comparing data pointers.
std::string_view cell_text_buf_copy(Cell_Text_Buffer* buf, std::string_view text) {
    if (!buf || text.empty() || buf->used + int64_t(text.size()) > CELL_TEXT_BUFFER_SIZE) return text;
    char* dst = buf->data + buf->used;
    std::memcpy(dst, text.data(), text.size());
    buf->used += int64_t(text.size());
    return {dst, text.size()};
}

namespace {

// Formats in two passes, one to measure and one to write. The first pass runs on a copy because a
// va_list can't be read twice; `args` itself is used up by the second, so the caller may only
// va_end it afterwards. An encoding error and an empty result both give an empty view.
std::string_view temp_vprintf(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string s(size_t(n), '\0');
    // The size passed counts the terminator, which lands on the string's own closing zero at s[n].
    std::vsnprintf(s.data(), size_t(n) + 1, format, args);
    return grid_temp_text(std::move(s));
}

}  // namespace

// `used` advances only when the whole text fitted. A failed attempt may leave partial bytes past
// `used`, which the next write simply overwrites.
std::string_view cell_text_buf_printf(Cell_Text_Buffer* buf, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string_view out;
    if (buf && buf->used < CELL_TEXT_BUFFER_SIZE) {
        int64_t free_bytes = CELL_TEXT_BUFFER_SIZE - buf->used;
        char* dst = buf->data + buf->used;
        // Formatting consumes a copy so that `args` is still intact for the fallback below.
        va_list copy;
        va_copy(copy, args);
        int n = std::vsnprintf(dst, size_t(free_bytes), format, copy);
        va_end(copy);
        // A text that fills the tail exactly may have lost its last byte to
        // the terminator: format it again outside the buffer.
        if (n >= 0 && n < free_bytes) {
            // The terminator isn't counted, so the next text overwrites it and views must be read
            // by length. With 6 bytes free, "12345" (n = 5) stays here and leaves 1 byte, while
            // "123456" (n = 6) goes to the temporary text.
            buf->used += n;
            out = {dst, size_t(n)};
        } else {
            out = temp_vprintf(format, args);
        }
    } else {
        out = temp_vprintf(format, args);
    }
    va_end(args);
    return out;
}

std::string_view cell_text_buf_concat(Cell_Text_Buffer* buf, std::string_view prefix, std::string_view text,
                                      std::string_view suffix) {
    // The formatted body usually lies in the buffer already, so returning it as it is costs no
    // further space. With an affix its bytes are stored a second time, joined to the affixes.
    if (prefix.empty() && suffix.empty()) return text;
    int64_t total = int64_t(prefix.size() + text.size() + suffix.size());
    // Unlike the printf path, an exact fit is accepted here, as nothing writes a terminator.
    if (buf && buf->used + total <= CELL_TEXT_BUFFER_SIZE) {
        char* dst = buf->data + buf->used;
        std::memcpy(dst, prefix.data(), prefix.size());
        std::memcpy(dst + prefix.size(), text.data(), text.size());
        std::memcpy(dst + prefix.size() + text.size(), suffix.data(), suffix.size());
        buf->used += total;
        return {dst, size_t(total)};
    }
    std::string s;
    s.reserve(size_t(total));
    s.append(prefix).append(text).append(suffix);
    return grid_temp_text(std::move(s));
}

// ---- Conversions -------------------------------------------------------------

namespace {

// Truncation toward zero that never leaves the target range; NaN gives 0.
template <class I>
I saturate_trunc(double v) {
    // NaN must be caught first: it fails both comparisons below, and casting it to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    // For int64_t the limit rounds up to 2^63 as a double, so `>=` is needed: 2^63 itself doesn't
    // fit, while any double below it does.
    if (v >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// Kinds without a numeric reading return false and leave *out untouched. 64-bit integers beyond
// 2^53 are rounded to the nearest double.
bool value_real(const Grid_Cell_Value* v, double* out) {
    switch (v->kind) {
        case Grid_Cell_Kind::Bool: *out = v->b ? 1.0 : 0.0; return true;
        case Grid_Cell_Kind::I32: *out = double(v->i32); return true;
        case Grid_Cell_Kind::I64: *out = double(v->i64); return true;
        case Grid_Cell_Kind::U64: *out = double(v->u64); return true;
        case Grid_Cell_Kind::F32: *out = double(v->f32); return true;
        case Grid_Cell_Kind::F64: *out = v->f64; return true;
        default: return false;
    }
}

// The truth of a value: -0.0 is false and NaN true; a string when non-empty.
bool value_truth(const Grid_Cell_Value* v, bool* out) {
    switch (v->kind) {
        case Grid_Cell_Kind::Bool: *out = v->b; return true;
        case Grid_Cell_Kind::I32: *out = v->i32 != 0; return true;
        case Grid_Cell_Kind::I64: *out = v->i64 != 0; return true;
        case Grid_Cell_Kind::U64: *out = v->u64 != 0; return true;
        case Grid_Cell_Kind::F32: *out = v->f32 != 0.0f; return true;
        case Grid_Cell_Kind::F64: *out = v->f64 != 0.0; return true;
        // Only the length counts, so the strings "0" and "false" are both true.
        case Grid_Cell_Kind::String: *out = !v->str.empty(); return true;
        default: return false;
    }
}

int format_digits(int64_t precision, int fallback) {
    // A negative precision means none was set; 0 is a real request for no decimals.
    if (precision < 0) return fallback;
    // printf takes an int; no cell shows more digits than this usefully.
    return precision > 100 ? 100 : int(precision);
}

// An integer value's decimal text; an unsigned one is printed as unsigned.
std::string_view integer_text(const Grid_Cell_Value* v, Cell_Text_Buffer* buf) {
    // The largest unsigned values would be clamped by the signed conversion below:
    // 18446744073709551615 would show as 9223372036854775807.
    if (v->kind == Grid_Cell_Kind::U64)
        return cell_text_buf_printf(buf, "%llu", static_cast<unsigned long long>(v->u64));
    int64_t n = 0;
    if (!grid_cell_value_to_i64(v, &n)) return {};
    return cell_text_buf_printf(buf, "%lld", static_cast<long long>(n));
}

// The general form of a double: the shortest text that reads back the same.
std::string_view general_double(double v) {
    char tmp[64];
    // The shortest form of a double needs at most 24 characters, so 64 can't run out and the error
    // code goes unchecked. to_chars writes no terminator; r.ptr marks the end.
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    return grid_temp_text(std::string(tmp, r.ptr));
}

}  // namespace

// `value` must not be null. *out is written even on failure, as 0.
bool grid_cell_value_to_i64(const Grid_Cell_Value* value, int64_t* out) {
    int64_t r = 0;
    bool ok = true;
    switch (value->kind) {
        case Grid_Cell_Kind::Bool: r = value->b ? 1 : 0; break;
        case Grid_Cell_Kind::I32: r = value->i32; break;
        case Grid_Cell_Kind::I64: r = value->i64; break;
        // Clamped before the cast, which would otherwise turn values above INT64_MAX negative.
        case Grid_Cell_Kind::U64: r = value->u64 > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value->u64); break;
        // A 32-bit real saturates at the 32-bit range: 3e9f gives 2147483647, while the same
        // number as F64 gives 3000000000.
        case Grid_Cell_Kind::F32: r = saturate_trunc<int32_t>(double(value->f32)); break;
        case Grid_Cell_Kind::F64: r = saturate_trunc<int64_t>(value->f64); break;
        default: ok = false; break;
    }
    *out = r;
    return ok;
}

// ---- Formatter ---------------------------------------------------------------

namespace {

// Expects a non-null value and format, which format_value guarantees. An empty result means the
// value can't be shown this way. Default re-enters once with a concrete kind picked from the
// column type, so the recursion is one level deep.
std::string_view format_body(const Grid_Cell_Value* v, Grid_Column_Type type, Grid_Format_Kind kind,
                             const Grid_Value_Format* f, Cell_Text_Buffer* buf) {
    int64_t n = 0;
    double real = 0;
    switch (kind) {
        case Grid_Format_Kind::Default:
            switch (type) {
                case Grid_Column_Type::Unknown:
                case Grid_Column_Type::String: return format_body(v, type, Grid_Format_Kind::Text, f, buf);
                case Grid_Column_Type::Int32:
                case Grid_Column_Type::Int64:
                case Grid_Column_Type::Float32:
                case Grid_Column_Type::Float64: return format_body(v, type, Grid_Format_Kind::Number, f, buf);
                case Grid_Column_Type::Bool: return format_body(v, type, Grid_Format_Kind::Bool, f, buf);
                case Grid_Column_Type::Timestamp:
                case Grid_Column_Type::Date32: return format_body(v, type, Grid_Format_Kind::Date, f, buf);
            }
            return {};
        case Grid_Format_Kind::Text:
            // The view points at the value's own string, uncopied, so it lives only as long as
            // that string does.
            if (v->kind == Grid_Cell_Kind::String) return v->str;
            return integer_text(v, buf);
        case Grid_Format_Kind::Number:
            // The column type, not the value's kind, decides on decimals: an I32 of 3 in a Float64
            // column shows "3.00", an F64 of 3.7 in an Int32 column shows "3".
            if (type == Grid_Column_Type::Float32 || type == Grid_Column_Type::Float64) {
                if (!value_real(v, &real)) return {};
                return cell_text_buf_printf(buf, "%.*f", format_digits(f->precision, 2), real);
            }
            return integer_text(v, buf);
        case Grid_Format_Kind::Bool: {
            bool truth = false;
            if (!value_truth(v, &truth)) return {};
            std::string_view custom = truth ? f->true_text : f->false_text;
            if (!custom.empty()) return cell_text_buf_copy(buf, custom);
            return truth ? "true" : "false";
        }
        case Grid_Format_Kind::Date:
            return integer_text(v, buf);
        case Grid_Format_Kind::Bytes: {
            if (!grid_cell_value_to_i64(v, &n)) return {};
            int digits = format_digits(f->precision, 1);
            // Here n has been clamped to INT64_MAX, so the size is taken from the unsigned value
            // instead; anything this large is in the TB range.
            if (v->kind == Grid_Cell_Kind::U64 && v->u64 > uint64_t(INT64_MAX))
                return cell_text_buf_printf(buf, "%.*f TB", digits, double(v->u64) / double(int64_t(1) << 40));
            double m = n > 0 ? double(n) : 0.0;
            // Negative sizes show as "0 B", and plain bytes never carry decimals. From 1024 on the
            // steps are binary: 1536 gives 1536 / 1024 = "1.5 KB".
            if (n <= 1023) return cell_text_buf_printf(buf, "%lld B", static_cast<long long>(n > 0 ? n : 0));
            if (n <= 1048575) return cell_text_buf_printf(buf, "%.*f KB", digits, m / 1024.0);
            if (n <= 1073741823) return cell_text_buf_printf(buf, "%.*f MB", digits, m / 1048576.0);
            if (n < (int64_t(1) << 40)) return cell_text_buf_printf(buf, "%.*f GB", digits, m / double(1 << 30));
            return cell_text_buf_printf(buf, "%.*f TB", digits, m / double(int64_t(1) << 40));
        }
        case Grid_Format_Kind::Percentage:
            if (!value_real(v, &real)) return {};
            // The value is already in percent: 12.5 shows "12.5%". Number_Format::Percent differs,
            // as it multiplies a fraction by 100.
            return cell_text_buf_printf(buf, "%.*f%%", format_digits(f->precision, 1), real);
        default: return {};
    }
}

std::string_view format_value(const Grid_Cell_Value* value, Grid_Column_Type type, const Grid_Value_Format* format,
                              Cell_Text_Buffer* buf) {
    static const Grid_Value_Format default_format{};
    const Grid_Value_Format* f = format ? format : &default_format;
    // Tested before Custom, so a missing value shows the null text even in a custom column.
    // Neither of these two texts gets the prefix or suffix.
    if (!value || value->kind == Grid_Cell_Kind::None) {
        return f->null_text.empty() ? std::string_view{} : cell_text_buf_copy(buf, f->null_text);
    }
    if (f->kind == Grid_Format_Kind::Custom) {
        return f->custom_text.empty() ? std::string_view{} : cell_text_buf_copy(buf, f->custom_text);
    }
    std::string_view text = format_body(value, type, f->kind, f, buf);
    // Stops before the affixes are added, so a value that can't be shown doesn't leave a lone unit
    // or currency sign in the cell.
    if (text.empty()) return {};
    return cell_text_buf_concat(buf, f->prefix, text, f->suffix);
}

}  // namespace

std::string_view grid_format_cell_value(const Grid_Cell_Value* value, Grid_Column_Type type,
                                        const Grid_Value_Format* format, Cell_Text_Buffer* buf) {
    const std::string_view text = format_value(value, type, format, buf);
    // Checked after the affixes are joined, so control characters in a prefix, suffix, null text
    // or custom text are marked too.
    if (!shown_text_needs_marks(text)) return text;
    // A line feed would draw a second line over the next row, and BEL, ESC
    // or CR would vanish: a cell is one line with each control character
    // (and stray byte) marked, as process names are.
    std::string marked = shown_text_marked(text);
    const std::string_view copied = cell_text_buf_copy(buf, marked);
    // The copy returns its argument when the buffer is nil or too full. That would be a view into
    // the local string, which dies on return, so the string is then moved to the temporary texts.
    if (copied.data() != marked.data()) return copied;
    return grid_temp_text(std::move(marked));
}

// ---- Plain text ----------------------------------------------------------------

std::string_view number_format_text(double value, Number_Format format) {
    switch (format) {
        case Number_Format::Integer:
            // Truncates rather than rounds: 2.9 gives "2" and -2.9 gives "-2".
            return grid_temp_printf("%lld", static_cast<long long>(saturate_trunc<int64_t>(value)));
        case Number_Format::Decimal: return grid_temp_printf("%.2f", value);
        case Number_Format::Currency:
            // The sign is written by hand to stand before the dollar: -5 gives "-$5.00".
            return value >= 0 ? grid_temp_printf("$%.2f", value) : grid_temp_printf("-$%.2f", -value);
        case Number_Format::Percent: return grid_temp_printf("%.1f%%", value * 100.0);
    }
    // Reached only when `format` holds none of the four enumerators, since each case returns.
    return general_double(value);
}

// The result's lifetime depends on the kind: text, tree and dropdown views borrow from the
// content, number and progress texts are temporary, and the boolean marks are literals.
std::string_view cell_content_plain_text(const Cell_Content* content) {
    if (!content) return {};
    if (auto* t = std::get_if<Text_Content>(content)) return t->text;
    if (auto* t = std::get_if<Tree_Content>(content)) return t->text;
    if (auto* n = std::get_if<Number_Content>(content)) return number_format_text(n->value, n->format);
    if (auto* p = std::get_if<Progress_Content>(content)) {
        if (!p->show_text) return {};
        // The fraction isn't clamped, so 0.5 gives "50%" and 1.2 gives "120%".
        float pct = p->value * 100.0f;
        return grid_temp_printf("%.0f%%", double(pct));
    }
    if (auto* b = std::get_if<Boolean_Content>(content)) return b->value ? "\u2611" : "\u2610";
    if (auto* d = std::get_if<Dropdown_Content>(content)) {
        // A selection outside the options, such as -1, gives an empty text.
        if (d->selected >= 0 && d->selected < int64_t(d->options.size())) return d->options[size_t(d->selected)];
        return {};
    }
    // Sparkline, composite, custom and empty contents have no plain text; a composite's elements
    // aren't searched for any.
    return {};
}
