// The generated markup parser and what its grammar (grammar/vxui.leg) needs:
// the value record, input from the caller's text one byte at a time, the
// nesting bound, the comment memo and the actions that hand values to the
// markup callbacks.
#include "vxui_parser.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

// Types of this file only, named with a prefix: the generated context record
// holds them, so they cannot live in an anonymous namespace.

// What a rule hands to the rule that matched it.
struct VXUI_Leg_Value {
    const char* text;  // NUL-terminated copy in the document's string storage
    int64_t offset;    // a Pos mark; for numbers, their value as a version
    double number;
    int32_t len;
    bool boolean;
};

enum VXUI_Leg_Kind { VXUI_LEG_STRING, VXUI_LEG_COLOR, VXUI_LEG_REFERENCE, VXUI_LEG_BOOL, VXUI_LEG_NUMBER,
                     VXUI_LEG_IDENTIFIER };
enum VXUI_Leg_Error { VXUI_LEG_ERROR_ESCAPE, VXUI_LEG_ERROR_EXPRESSION, VXUI_LEG_ERROR_LIST };
enum VXUI_Leg_Nest { VXUI_LEG_NEST_WIDGET = 0, VXUI_LEG_NEST_COMMENT = 1 };

// One parse: the caller's text, the context and what matching has learnt.
struct VXUI_Leg_Aux {
    const char* text = nullptr;
    int64_t length = 0;
    int64_t cursor = 0;  // bytes handed to the parser so far
    VXUI_Parse_Context* ctx = nullptr;
    int64_t furthest = 0;  // furthest byte the parser asked for
    int depth[2] = {0, 0};
    bool limit_hit = false;
    int64_t limit_offset = 0;
    std::vector<int32_t> comment_starts;
    std::unordered_map<int32_t, int32_t> comment_ends;  // start -> end, -1 when it never closes

    void reset(const char* t, int64_t n, VXUI_Parse_Context* c) {
        text = t;
        length = n;
        cursor = 0;
        ctx = c;
        furthest = 0;
        depth[0] = depth[1] = 0;
        limit_hit = false;
        limit_offset = 0;
        comment_starts.clear();
        comment_ends.clear();
    }
};

#define YYSTYPE VXUI_Leg_Value
#define YY_CTX_LOCAL
#define YY_CTX_MEMBERS VXUI_Leg_Aux* aux;
#define YY_PARSE(T) static T
#define YY_BUFFER_SIZE 16384
#define YY_STACK_SIZE 2048
// One byte per request, so the furthest byte requested is the furthest the
// parser looked at: where a failed document is reported.
#define YY_INPUT(yy, buf, result, max_size)                       \
    {                                                             \
        VXUI_Leg_Aux* a_ = (yy)->aux;                             \
        if (a_->cursor > a_->furthest) a_->furthest = a_->cursor; \
        if (a_->cursor < a_->length) {                            \
            *(buf) = a_->text[a_->cursor++];                      \
            (result) = 1;                                         \
        } else {                                                  \
            (result) = 0;                                         \
        }                                                         \
        (void)(max_size);                                         \
    }

struct _yycontext;
static void vxui_leg_pos_thunk(_yycontext* yy, char* yytext, int yyleng);
static int vxui_leg_nest_enter(_yycontext* yy, int which, int offset);
static int vxui_leg_nest_leave(_yycontext* yy, int which);
static int vxui_leg_nest_abort(_yycontext* yy, int which);
static int vxui_leg_comment_known(_yycontext* yy);
static int vxui_leg_comment_close(_yycontext* yy);
static int vxui_leg_comment_fail(_yycontext* yy);
static int vxui_leg_document_ok(_yycontext* yy);
static int vxui_leg_capture_done(_yycontext* yy);
static VXUI_Leg_Value vxui_leg_text(_yycontext* yy, const char* text, int length);
static VXUI_Leg_Value vxui_leg_number(const char* text, int length);
static VXUI_Leg_Value vxui_leg_bool(bool value);
static void vxui_leg_version(_yycontext* yy, VXUI_Leg_Value number, VXUI_Leg_Value pos);
static void vxui_leg_begin_widget(_yycontext* yy, VXUI_Leg_Value name, VXUI_Leg_Value kind, VXUI_Leg_Value pos);
static void vxui_leg_end_widget(_yycontext* yy);
static void vxui_leg_begin_block(_yycontext* yy, VXUI_Leg_Value name, VXUI_Leg_Value pos);
static void vxui_leg_end_block(_yycontext* yy);
static void vxui_leg_property(_yycontext* yy, int kind, VXUI_Leg_Value name, VXUI_Leg_Value value,
                              VXUI_Leg_Value unit, VXUI_Leg_Value pos);
static void vxui_leg_field(_yycontext* yy, int kind, VXUI_Leg_Value name, VXUI_Leg_Value value,
                           VXUI_Leg_Value unit, VXUI_Leg_Value pos);
static void vxui_leg_error(_yycontext* yy, VXUI_Leg_Value pos, int which);

// Pos records an action of its own whose begin is the current offset and
// whose end is 0; the generated runtime hands such an action its begin as
// yyleng, which vxui_leg_pos_thunk turns into the rule's value. Nothing is
// copied and the < > capture registers are left alone.
//
// Every predicate also empties the capture registers' range (no capture is
// open across a predicate and an action), so the copy the generated code
// makes before each predicate stays empty after the first.
#define vxui_leg_quiet(yy) ((yy)->__end = (yy)->__begin)
#define vxui_leg_mark_pos(yy) (vxui_leg_quiet(yy), yyDo((yy), vxui_leg_pos_thunk, (yy)->__pos, 0), 1)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-label"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include "vxui_grammar.leg.inc"
#pragma GCC diagnostic pop
#undef __

// ============================================================================
// values
// ============================================================================

static void vxui_leg_pos_thunk(_yycontext* yy, char*, int yyleng) {
    yy->__ = VXUI_Leg_Value{};
    yy->__.offset = yyleng;
}

static VXUI_Leg_Value vxui_leg_text(_yycontext* yy, const char* text, int length) {
    VXUI_Leg_Value v{};
    if (length <= 0) {
        v.text = "";
        return v;
    }
    VXUI_Parse_Context* ctx = yy->aux->ctx;
    if (!ctx) {
        // Only validating: the text stays in the parser's buffer.
        v.text = text;
        v.len = length;
        return v;
    }
    auto* copy = static_cast<char*>(vxui_parser_arena_alloc(ctx, static_cast<size_t>(length) + 1));
    if (!copy) {
        v.text = "";
        return v;
    }
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    v.text = copy;
    v.len = length;
    return v;
}

// The value as a double, and as a version number: digits up to the first
// non-digit (a fraction is ignored), saturating rather than wrapping so that
// a huge version never reads as a small one.
static VXUI_Leg_Value vxui_leg_number(const char* text, int length) {
    VXUI_Leg_Value v{};
    int n = length > 95 ? 95 : length;
    char digits[96];
    std::memcpy(digits, text, static_cast<size_t>(n));
    digits[n] = '\0';
    v.number = std::strtod(digits, nullptr);
    int i = 0;
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    v.offset = value;
    return v;
}

static VXUI_Leg_Value vxui_leg_bool(bool value) {
    VXUI_Leg_Value v{};
    v.text = "";
    v.boolean = value;
    return v;
}

static std::string_view sv(const VXUI_Leg_Value& v) {
    return {v.text ? v.text : "", static_cast<size_t>(v.len)};
}

// ============================================================================
// nesting bound and comment memo
// ============================================================================

static int vxui_leg_nest_enter(_yycontext* yy, int which, int offset) {
    vxui_leg_quiet(yy);
    VXUI_Leg_Aux* a = yy->aux;
    if (a->limit_hit) return 0;
    if (a->depth[which] >= VXUI_MARKUP_MAX_NESTING) {
        a->limit_hit = true;
        a->limit_offset = offset;
        return 0;
    }
    if (which == VXUI_LEG_NEST_COMMENT) {
        auto it = a->comment_ends.find(offset);
        if (it != a->comment_ends.end()) return 0;  // known to never close
        a->comment_starts.push_back(offset);
    }
    a->depth[which] += 1;
    return 1;
}

static int vxui_leg_nest_leave(_yycontext* yy, int which) {
    vxui_leg_quiet(yy);
    yy->aux->depth[which] -= 1;
    return 1;
}

static int vxui_leg_nest_abort(_yycontext* yy, int which) {
    vxui_leg_quiet(yy);
    yy->aux->depth[which] -= 1;
    return 0;
}

// A comment whose end is already known is skipped in one step.
static int vxui_leg_comment_known(_yycontext* yy) {
    vxui_leg_quiet(yy);
    VXUI_Leg_Aux* a = yy->aux;
    auto it = a->comment_ends.find(yy->__pos);
    if (it == a->comment_ends.end() || it->second < 0) return 0;
    yy->__pos = it->second;
    return 1;
}

static int vxui_leg_comment_close(_yycontext* yy) {
    vxui_leg_quiet(yy);
    VXUI_Leg_Aux* a = yy->aux;
    int32_t start = a->comment_starts.back();
    a->comment_starts.pop_back();
    a->depth[VXUI_LEG_NEST_COMMENT] -= 1;
    if (!a->limit_hit) a->comment_ends[start] = yy->__pos;
    return 1;
}

static int vxui_leg_comment_fail(_yycontext* yy) {
    vxui_leg_quiet(yy);
    VXUI_Leg_Aux* a = yy->aux;
    int32_t start = a->comment_starts.back();
    a->comment_starts.pop_back();
    a->depth[VXUI_LEG_NEST_COMMENT] -= 1;
    if (!a->limit_hit) a->comment_ends[start] = -1;
    return 0;
}

static int vxui_leg_document_ok(_yycontext* yy) {
    vxui_leg_quiet(yy);
    return !yy->aux->limit_hit;
}

static int vxui_leg_capture_done(_yycontext* yy) {
    yy->__begin = yy->__end = yy->__pos;
    return 1;
}

// ============================================================================
// actions
// ============================================================================

static void vxui_leg_version(_yycontext* yy, VXUI_Leg_Value number, VXUI_Leg_Value pos) {
    vxui_cb_set_version(yy->aux->ctx, static_cast<int32_t>(number.offset), pos.offset);
}

static void vxui_leg_begin_widget(_yycontext* yy, VXUI_Leg_Value name, VXUI_Leg_Value kind, VXUI_Leg_Value pos) {
    vxui_cb_begin_widget(yy->aux->ctx, sv(name), sv(kind), pos.offset);
}

static void vxui_leg_end_widget(_yycontext* yy) {
    vxui_cb_end_widget(yy->aux->ctx);
}

static void vxui_leg_begin_block(_yycontext* yy, VXUI_Leg_Value name, VXUI_Leg_Value pos) {
    vxui_cb_begin_block_property(yy->aux->ctx, sv(name), pos.offset);
}

static void vxui_leg_end_block(_yycontext* yy) {
    vxui_cb_end_block_property(yy->aux->ctx);
}

static void vxui_leg_property(_yycontext* yy, int kind, VXUI_Leg_Value name, VXUI_Leg_Value value,
                              VXUI_Leg_Value unit, VXUI_Leg_Value pos) {
    VXUI_Parse_Context* ctx = yy->aux->ctx;
    switch (kind) {
    case VXUI_LEG_STRING: vxui_cb_set_string_property(ctx, sv(name), sv(value), pos.offset); break;
    case VXUI_LEG_COLOR: vxui_cb_set_color_property(ctx, sv(name), sv(value), pos.offset); break;
    case VXUI_LEG_REFERENCE: vxui_cb_set_reference_property(ctx, sv(name), sv(value), pos.offset); break;
    case VXUI_LEG_BOOL: vxui_cb_set_bool_property(ctx, sv(name), value.boolean, pos.offset); break;
    case VXUI_LEG_NUMBER: vxui_cb_set_number_property(ctx, sv(name), sv(unit), pos.offset, value.number); break;
    default: vxui_cb_set_identifier_property(ctx, sv(name), sv(value), pos.offset); break;
    }
}

static void vxui_leg_field(_yycontext* yy, int kind, VXUI_Leg_Value name, VXUI_Leg_Value value,
                           VXUI_Leg_Value unit, VXUI_Leg_Value pos) {
    VXUI_Parse_Context* ctx = yy->aux->ctx;
    switch (kind) {
    case VXUI_LEG_STRING: vxui_cb_set_block_field_string(ctx, sv(name), sv(value), pos.offset); break;
    case VXUI_LEG_COLOR: vxui_cb_set_block_field_color(ctx, sv(name), sv(value), pos.offset); break;
    case VXUI_LEG_REFERENCE: vxui_cb_set_block_field_reference(ctx, sv(name), sv(value), pos.offset); break;
    case VXUI_LEG_BOOL: vxui_cb_set_block_field_bool(ctx, sv(name), value.boolean, pos.offset); break;
    case VXUI_LEG_NUMBER:
        vxui_cb_set_block_field_number(ctx, sv(name), sv(unit), pos.offset, value.number);
        break;
    default: vxui_cb_set_block_field_identifier(ctx, sv(name), sv(value), pos.offset); break;
    }
}

static void vxui_leg_error(_yycontext* yy, VXUI_Leg_Value pos, int which) {
    static const char* const messages[] = {
        "invalid escape sequence",
        "expression syntax ${...} is reserved but not yet supported",
        "list syntax [...] is reserved but not yet supported",
    };
    vxui_cb_syntax_error(yy->aux->ctx, pos.offset, messages[which]);
}

// ============================================================================
// entry point
// ============================================================================

namespace {

// One parser per thread, made on first use and reused by every later parse
// on that thread, so its buffers stay allocated between loads.
struct VXUI_Leg_Parser {
    yycontext yy{};
    VXUI_Leg_Aux aux;
    ~VXUI_Leg_Parser() { yyrelease(&yy); }
};

thread_local VXUI_Leg_Parser t_parser;

}  // namespace

bool vxui_grammar_parse(const char* text, int64_t length, VXUI_Parse_Context* ctx, int64_t* error_offset) {
    if (error_offset) *error_offset = 0;
    if (length < 0) length = 0;
    // Offsets inside the generated parser are 32-bit.
    if (length > INT_MAX - 1024) {
        vxui_cb_syntax_error(ctx, 0, "document larger than 2 GiB");
        return false;
    }
    VXUI_Leg_Parser& p = t_parser;
    p.aux.reset(text, length, ctx);
    p.yy.aux = &p.aux;
    // Each call parses exactly its own text: drop whatever a failed parse left.
    p.yy.__pos = p.yy.__limit = 0;
    p.yy.__begin = p.yy.__end = 0;
    p.yy.__thunkpos = 0;
    int ok = yyparse(&p.yy);
    p.yy.__pos = p.yy.__limit = 0;
    p.yy.__begin = p.yy.__end = 0;
    if (ok) return true;

    int64_t offset = p.aux.limit_hit ? p.aux.limit_offset : p.aux.furthest;
    if (p.aux.limit_hit) {
        vxui_cb_syntax_error(ctx, offset, "nesting deeper than 256 levels");
    } else {
        vxui_cb_syntax_error(ctx, offset, "syntax error");
    }
    if (error_offset) *error_offset = offset;
    return false;
}
