// The generated diff parser and what its grammar (grammar/diff.leg) needs:
// the value record, input from the caller's text, the line scanner, the
// text storage for values and the actions that call the diff_cb_*
// callbacks.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <vector>

#include "diff_callbacks.h"

// Types of this file only, named with a prefix: the generated context record
// holds them, so they cannot live in an anonymous namespace.

// What a rule hands to the rule that matched it (16 bytes): a text as
// pointer and length.
struct Diff_Leg_Value {
    const char* text;
    int32_t len;
    int32_t number;
};

// Text storage for values: chained blocks owned by one call, the first of
// 1024 bytes and each later one twice the previous or larger until the text
// fits; all of them are freed when the call returns (the large ones into
// the document block cache, where the next call finds them).
struct Diff_Leg_Store {
    std::vector<char*> blocks;
    std::vector<int64_t> sizes;
    size_t current = 0;
    int64_t used = 0;

    void reset() {
        current = 0;
        used = 0;
    }
    void release() {
        for (size_t i = 0; i < blocks.size(); ++i) diff_block_free(blocks[i], sizes[i]);
        blocks.clear();
        sizes.clear();
        reset();
    }
    const char* copy(const char* text, int64_t n) {
        int64_t need = n + 1;
        while (current < blocks.size() && used + need > sizes[current]) {
            ++current;
            used = 0;
        }
        if (current == blocks.size()) {
            int64_t size = sizes.empty() ? 1024 : sizes.back() * 2;
            while (size < need) size *= 2;
            char* b = static_cast<char*>(diff_block_alloc(size));
            if (!b) return nullptr;
            blocks.push_back(b);
            sizes.push_back(size);
            used = 0;
        }
        char* out = blocks[current] + used;
        std::memcpy(out, text, static_cast<size_t>(n));
        out[n] = '\0';
        used += need;
        return out;
    }
};

struct Diff_Leg_Aux {
    const char* text = nullptr;
    int64_t length = 0;
    int64_t cursor = 0;  // bytes handed to the parser so far
    int64_t stop = 0;    // where document stopped consuming
    // The counts of the hunk header just matched, for its body.
    int32_t hunk_old_count = 0;
    int32_t hunk_new_count = 0;
    // Whether the last entry matched ended in a hunk that still owes lines:
    // text after such a hunk is a damaged diff, not something to skip.
    // entry_short is the same for the entry being matched.
    bool short_hunk = false;
    bool entry_short = false;
    int64_t entries = 0;     // file entries matched
    int64_t first_skip = -1;  // where the first skipped line began, -1 for none
    int64_t first_combined = -1;  // where the first combined entry began, -1 for none
    const char* refusal = nullptr;  // why the text is refused, when not a plain syntax error
    Diff_Parse_Context* user = nullptr;
    Diff_Leg_Store store;
};

// The parser's buffer and action list grow to the size of the largest text
// parsed on the thread. Past a few MiB they are advised as huge pages: on
// virtual machines a page fault is costly enough that faulting tens of
// thousands of 4 KiB pages one by one takes longer than parsing them. They
// are faulted in as they fill, since the action list is sized from an
// estimate and the buffer's copy touches only what it keeps.
static void* diff_leg_realloc(void* p, size_t n) {
    void* q = std::realloc(p, n);
    constexpr uintptr_t huge = 2u * 1024u * 1024u;
    if (q && n >= 2 * huge) {
        uintptr_t base = reinterpret_cast<uintptr_t>(q);
        uintptr_t from = (base + huge - 1) & ~(huge - 1);
        uintptr_t to = (base + n) & ~(huge - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    return q;
}

#define YYSTYPE Diff_Leg_Value
#define YY_REALLOC(C, P, N) diff_leg_realloc((P), (N))
#define YY_CTX_LOCAL
#define YY_CTX_MEMBERS Diff_Leg_Aux* aux;
#define YY_PARSE(T) static T
#define YY_BUFFER_SIZE 8192
#define YY_STACK_SIZE 1024
// The caller's text is handed over as fast as the buffer takes it; the
// buffer doubles whenever fewer than 512 bytes would remain free.
#define YY_INPUT(yy, buf, result, max_size)                                    \
    {                                                                          \
        Diff_Leg_Aux* a_ = (yy)->aux;                                          \
        int64_t n_ = a_->length - a_->cursor;                                  \
        if (n_ > (max_size)) n_ = (max_size);                                  \
        if (n_ > 0) std::memcpy((buf), a_->text + a_->cursor, (size_t)n_);     \
        a_->cursor += n_ > 0 ? n_ : 0;                                         \
        (result) = n_ > 0 ? (int)n_ : 0;                                       \
    }

struct _yycontext;
static int diff_leg_capture_done(_yycontext* yy);
static int diff_leg_stop(_yycontext* yy);
static int diff_leg_entry_begin(_yycontext* yy);
static int diff_leg_entry_done(_yycontext* yy);
static int diff_leg_skip_line(_yycontext* yy);
static int diff_leg_combined_entry(_yycontext* yy);
static int diff_leg_hunk_body(_yycontext* yy);
static int diff_leg_hunk_header(_yycontext* yy);
static Diff_Leg_Value diff_leg_text(_yycontext* yy, const char* text, int length);
static void diff_leg_begin_document(_yycontext* yy);
static void diff_leg_end_document(_yycontext* yy);
static void diff_leg_git_header(_yycontext* yy, Diff_Leg_Value line);
static void diff_leg_git_entry_end(_yycontext* yy);
static void diff_leg_index_line(_yycontext* yy, Diff_Leg_Value o, Diff_Leg_Value n);
static void diff_leg_file_mode(_yycontext* yy, Diff_Leg_Value kind, Diff_Leg_Value mode);
static void diff_leg_rename_copy(_yycontext* yy, Diff_Leg_Value kind, Diff_Leg_Value path);
static void diff_leg_binary(_yycontext* yy);
static void diff_leg_file_header(_yycontext* yy, Diff_Leg_Value o, Diff_Leg_Value n);
static void diff_leg_end_hunk(_yycontext* yy);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-label"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include "diff_grammar.leg.inc"
#pragma GCC diagnostic pop
#undef __

// ============================================================================
// matching helpers (run while matching, as &{ } predicates)
// ============================================================================

// Every predicate is preceded by a copy of the current capture range; these
// helpers leave that range empty so the copy costs nothing.
static void diff_leg_quiet(_yycontext* yy) { yy->__begin = yy->__end = yy->__pos; }

static int diff_leg_capture_done(_yycontext* yy) {
    diff_leg_quiet(yy);
    return 1;
}

static int diff_leg_stop(_yycontext* yy) {
    diff_leg_quiet(yy);
    yy->aux->stop = yy->__pos;
    if (yy->aux->entries == 0 && yy->aux->first_combined >= 0) {
        yy->aux->stop = yy->aux->first_combined;  // nothing the views can show
        yy->aux->refusal = "only combined diffs of merges, which are not shown";
        return 0;
    }
    if (yy->aux->entries == 0 && yy->aux->first_skip >= 0) {
        yy->aux->stop = yy->aux->first_skip;  // nothing but skipped text: not a diff
        return 0;
    }
    return 1;
}

static int diff_leg_entry_begin(_yycontext* yy) {
    diff_leg_quiet(yy);
    yy->aux->entry_short = false;
    return 1;
}

static int diff_leg_entry_done(_yycontext* yy) {
    diff_leg_quiet(yy);
    ++yy->aux->entries;
    yy->aux->short_hunk = yy->aux->entry_short;
    return 1;
}

// The first CR or LF in [from, to), or to.
static const char* diff_leg_line_end(const char* from, const char* to) {
    const void* lf = std::memchr(from, '\n', static_cast<size_t>(to - from));
    const char* end = lf ? static_cast<const char*>(lf) : to;
    const void* cr = std::memchr(from, '\r', static_cast<size_t>(end - from));
    return cr ? static_cast<const char*>(cr) : end;
}

// Length of the line end at i: CR LF, LF or CR; 0 when there is none.
static int64_t diff_leg_eol(const char* text, int64_t length, int64_t i) {
    if (i >= length) return 0;
    if (text[i] == '\n') return 1;
    if (text[i] != '\r') return 0;
    return i + 1 < length && text[i + 1] == '\n' ? 2 : 1;
}

static bool diff_leg_starts(const char* text, int64_t length, int64_t i, std::string_view word) {
    return length - i >= static_cast<int64_t>(word.size()) && std::memcmp(text + i, word.data(), word.size()) == 0;
}

// "--- " [^\r\n]* eol "+++ " [^\r\n]* eol "@@" at i: the next file's header.
static bool diff_leg_next_file_header(const char* text, int64_t length, int64_t i) {
    for (std::string_view lead : {std::string_view("--- "), std::string_view("+++ ")}) {
        if (!diff_leg_starts(text, length, i, lead)) return false;
        i = diff_leg_line_end(text + i, text + length) - text;
        int64_t n = diff_leg_eol(text, length, i);
        if (!n) return false;
        i += n;
    }
    return diff_leg_starts(text, length, i, "@@");
}

// "-- " eol at i: the signature line of a mailed patch.
static bool diff_leg_signature(const char* text, int64_t length, int64_t i) {
    return diff_leg_starts(text, length, i, "-- ") && diff_leg_eol(text, length, i + 3) > 0;
}

// The end of the line that starts at from and its line end's length: the
// first LF (a CR before it is the line end's), or with cr_ends the first CR
// or LF; 0 for the length when the text ends first.
static int64_t diff_leg_body_line_end(const char* text, int64_t length, int64_t from, bool cr_ends, int64_t* eol) {
    if (cr_ends) {
        int64_t end = diff_leg_line_end(text + from, text + length) - text;
        *eol = diff_leg_eol(text, length, end);
        return end;
    }
    const void* lf = std::memchr(text + from, '\n', static_cast<size_t>(length - from));
    if (!lf) {
        *eol = 0;
        return length;
    }
    int64_t end = static_cast<const char*>(lf) - text;
    *eol = 1;
    if (end > from && text[end - 1] == '\r') {
        --end;
        *eol = 2;
    }
    return end;
}

// The lines a hunk's header counts that its body has not given yet.
struct Diff_Leg_Owed {
    int64_t old_lines;
    int64_t new_lines;
    bool any() const { return old_lines > 0 || new_lines > 0; }
};

// A hunk's body is
//   ( " " line_text eol | "+" line_text eol | !hunk_end "-" line_text eol
//   | "\ No newline at end of file" eol? )*
// with line_text = [^\r\n]* and hunk_end as in grammar/diff.leg, looked for
// only once the header's counts are met. Matched as leg rules it would
// record an action per line; scanned here in one pass it records one per
// hunk, and the action scans the same bytes again, handing each line to its
// callback as a view into the caller's text (which diff_parse_unified makes
// the document's own, so a line keeps the view instead of a copy). Returns
// where the body ends; owed is left with what the body still owes.
static int64_t diff_leg_scan_hunk_body(const char* text, int64_t length, int64_t at, Diff_Leg_Owed* owed,
                                       Diff_Parse_Context* emit_to, bool emit) {
    constexpr std::string_view no_newline = "\\ No newline at end of file";
    // A header that ended in a lone CR means lines end in CR.
    bool cr_ends = at > 0 && text[at - 1] == '\r';
    int64_t i = at;
    while (i < length) {
        char c = text[i];
        bool line = c == ' ' || c == '+' ||
                    (c == '-' && (owed->old_lines > 0 || !(diff_leg_next_file_header(text, length, i) ||
                                                           diff_leg_signature(text, length, i))));
        // Mail and copying lose the blank of an empty context line; while
        // the header still owes lines on both sides, a line that is only a
        // line end is that context line, as git apply and patch read it.
        int64_t bare = c == '\n' ? 1 : c == '\r' && (cr_ends || (i + 1 < length && text[i + 1] == '\n'))
                                          ? diff_leg_eol(text, length, i)
                                          : 0;
        if (bare && owed->old_lines > 0 && owed->new_lines > 0) {
            if (emit) diff_cb_context_line(emit_to, std::string_view(text + i, 0), i);
            --owed->old_lines;
            --owed->new_lines;
            i += bare;
        } else if (line) {
            int64_t n = 0;
            int64_t end = diff_leg_body_line_end(text, length, i + 1, cr_ends, &n);
            if (!n) break;  // a line must end with a line end
            if (emit) {
                std::string_view body(text + i + 1, static_cast<size_t>(end - i - 1));
                if (c == ' ') diff_cb_context_line(emit_to, body, i);
                else if (c == '+') diff_cb_addition_line(emit_to, body, i);
                else diff_cb_deletion_line(emit_to, body, i);
            }
            if (c != '+') --owed->old_lines;
            if (c != '-') --owed->new_lines;
            i = end + n;
        } else if (diff_leg_starts(text, length, i, no_newline)) {
            if (emit) diff_cb_no_newline(emit_to);
            i += static_cast<int64_t>(no_newline.size());
            i += diff_leg_eol(text, length, i);
        } else {
            break;
        }
    }
    return i;
}

// The body's action carries its start as its number (an end of 0 makes the
// runtime hand begin over as yyleng), so running it copies nothing.
static void diff_leg_hunk_body_thunk(_yycontext* yy, char*, int start) {
    // The hunk's header action ran just before and holds the same counts
    // the match saw.
    Diff_Parse_Context* ctx = yy->aux->user;
    if (!ctx || ctx->current_hunk < 0) return;
    const Diff_Hunk& h = ctx->doc->hunks[static_cast<size_t>(ctx->current_hunk)];
    Diff_Leg_Owed owed{h.old_count, h.new_count};
    diff_leg_scan_hunk_body(yy->aux->text, yy->aux->length, start, &owed, ctx, true);
}

// Pulls the text up to end into the buffer (the buffer holds the caller's
// bytes at the same positions) and moves the read position there. The
// runtime refills at the read position, which must be the limit.
static void diff_leg_advance(_yycontext* yy, int64_t end) {
    while (yy->__limit < end) {
        yy->__pos = yy->__limit;
        if (!yyrefill(yy)) break;
    }
    yy->__pos = static_cast<int>(end);
    diff_leg_quiet(yy);
}

static int diff_leg_hunk_body(_yycontext* yy) {
    int start = yy->__pos;
    Diff_Leg_Owed owed{yy->aux->hunk_old_count, yy->aux->hunk_new_count};
    int64_t end = diff_leg_scan_hunk_body(yy->aux->text, yy->aux->length, start, &owed, nullptr, false);
    yy->aux->entry_short = owed.any();
    if (end > start) yyDo(yy, diff_leg_hunk_body_thunk, start, 0);
    diff_leg_advance(yy, end);
    return 1;
}

// A hunk header line, scanned in the caller's text (the buffer holds the
// same bytes at the same positions). Numbers past 2147483647 are outside
// the supported range; they saturate instead of overflowing.
struct Diff_Leg_Hunk_Header {
    int32_t numbers[4];  // old start, old count, new start, new count
    std::string_view func_context;
    int64_t end;  // just past the line end
};

static bool diff_leg_scan_hunk_header(const char* text, int64_t length, int64_t at, Diff_Leg_Hunk_Header* out) {
    int64_t i = at;
    auto has = [&](char c) { return i < length && text[i] == c; };
    auto blanks = [&] {
        while (has(' ') || has('\t')) ++i;
    };
    auto number = [&](int32_t* value) {
        if (i >= length || text[i] < '0' || text[i] > '9') return false;
        int64_t v = 0;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + (text[i] - '0');
            if (v > INT32_MAX) v = INT32_MAX;
            ++i;
        }
        *value = static_cast<int32_t>(v);
        return true;
    };
    auto range = [&](char sign, int32_t* start, int32_t* count) {
        if (!has(sign)) return false;
        ++i;
        if (!number(start)) return false;
        *count = 1;
        if (has(',')) {
            int64_t comma = i++;
            if (!number(count)) {
                i = comma;  // "," without digits is not part of the range
                *count = 1;
            }
        }
        return true;
    };
    if (!has('@') || i + 1 >= length || text[i + 1] != '@') return false;
    i += 2;
    blanks();
    if (!range('-', &out->numbers[0], &out->numbers[1])) return false;
    blanks();
    if (!range('+', &out->numbers[2], &out->numbers[3])) return false;
    blanks();
    if (!has('@') || i + 1 >= length || text[i + 1] != '@') return false;
    i += 2;
    int64_t context = i;
    if (has(' ')) i = diff_leg_line_end(text + i, text + length) - text;
    out->func_context = std::string_view(text + context, static_cast<size_t>(i - context));
    if (has('\r')) {
        ++i;
        if (has('\n')) ++i;
    } else if (has('\n')) {
        ++i;
    } else {
        return false;
    }
    out->end = i;
    return true;
}

static void diff_leg_hunk_thunk(_yycontext* yy, char*, int start) {
    Diff_Leg_Hunk_Header h{};
    diff_leg_scan_hunk_header(yy->aux->text, yy->aux->length, start, &h);
    diff_cb_begin_hunk(yy->aux->user, h.numbers[0], h.numbers[1], h.numbers[2], h.numbers[3], h.func_context, start);
}

static int diff_leg_hunk_header(_yycontext* yy) {
    Diff_Leg_Hunk_Header h{};
    int start = yy->__pos;
    if (!diff_leg_scan_hunk_header(yy->aux->text, yy->aux->length, start, &h)) {
        diff_leg_quiet(yy);
        return 0;
    }
    yyDo(yy, diff_leg_hunk_thunk, start, 0);
    yy->aux->hunk_old_count = h.numbers[1];
    yy->aux->hunk_new_count = h.numbers[3];
    diff_leg_advance(yy, h.end);
    return 1;
}

// Lines that begin like diff syntax are never skipped: a broken entry must
// fail the parse, not vanish.
static bool diff_leg_diff_syntax(const char* text, int64_t length, int64_t i) {
    for (std::string_view lead : {std::string_view("diff --git "), std::string_view("--- "),
                                  std::string_view("+++ "), std::string_view("@@")}) {
        if (diff_leg_starts(text, length, i, lead)) return true;
    }
    return false;
}

// One line of text that is not diff syntax, before the first entry or
// after a complete one. Records no action.
static int diff_leg_skip_line(_yycontext* yy) {
    Diff_Leg_Aux* a = yy->aux;
    int64_t i = yy->__pos;
    diff_leg_quiet(yy);
    if (i >= a->length || a->short_hunk || diff_leg_diff_syntax(a->text, a->length, i)) return 0;
    int64_t end = diff_leg_line_end(a->text + i, a->text + a->length) - a->text;
    int64_t n = diff_leg_eol(a->text, a->length, end);
    if (a->first_skip < 0) a->first_skip = i;
    diff_leg_advance(yy, end + n);
    return 1;
}

// The line after the one that starts at i (the text's end for the last).
static int64_t diff_leg_next_line(const char* text, int64_t length, int64_t i) {
    int64_t end = diff_leg_line_end(text + i, text + length) - text;
    return end + diff_leg_eol(text, length, end);
}

// The number of parents of a combined hunk header at i ("@@@ -a,b -c,d
// +e,f @@@" has two: one "@" more than parents), 0 when there is none.
static int64_t diff_leg_combined_parents(const char* text, int64_t length, int64_t i) {
    int64_t ats = 0;
    while (i + ats < length && text[i + ats] == '@') ++ats;
    return ats >= 3 && i + ats < length && text[i + ats] == ' ' ? ats - 1 : 0;
}

// A body line of a combined hunk: one column of " ", "+" or "-" per parent
// before the text.
static bool diff_leg_combined_body_line(const char* text, int64_t length, int64_t i, int64_t parents) {
    if (length - i < parents) return false;
    for (int64_t k = 0; k < parents; ++k) {
        char c = text[i + k];
        if (c != ' ' && c != '+' && c != '-') return false;
    }
    return true;
}

// A combined diff of a merge ("diff --cc" or "diff --combined", as
// git log -p --cc writes for a merge): its header lines, then hunks whose
// lines carry a column per parent. The views show two sides only, so the
// entry is passed over as a whole, up to the first line that is none of
// these; the entries around it stand. Records no action.
static int diff_leg_combined_entry(_yycontext* yy) {
    Diff_Leg_Aux* a = yy->aux;
    const char* text = a->text;
    const int64_t length = a->length;
    int64_t i = yy->__pos;
    diff_leg_quiet(yy);
    if (i >= length || !(diff_leg_starts(text, length, i, "diff --cc ") ||
                         diff_leg_starts(text, length, i, "diff --combined ")))
        return 0;
    const int64_t start = i;
    i = diff_leg_next_line(text, length, i);
    static const std::string_view header_leads[] = {
        "index ",      "mode ",         "new file mode ", "deleted file mode ", "old mode ",
        "new mode ",   "--- ",          "+++ ",           "Binary files ",      "similarity index ",
        "rename from ", "rename to ",   "copy from ",     "copy to "};
    int64_t parents = 0;  // of the hunk being passed over; 0 before the first
    while (i < length) {
        bool header = false;
        if (parents == 0) {
            for (std::string_view lead : header_leads) header = header || diff_leg_starts(text, length, i, lead);
        }
        int64_t hunk_parents = diff_leg_combined_parents(text, length, i);
        if (hunk_parents > 0) {
            parents = hunk_parents;
        } else if (!header && !(parents > 0 && (diff_leg_combined_body_line(text, length, i, parents) ||
                                                 diff_leg_starts(text, length, i, "\\ No newline")))) {
            break;
        }
        i = diff_leg_next_line(text, length, i);
    }
    if (a->first_combined < 0) a->first_combined = start;
    a->short_hunk = false;
    diff_leg_advance(yy, i);
    return 1;
}

// ============================================================================
// values (run after the match, in text order)
// ============================================================================

static Diff_Leg_Value diff_leg_text(_yycontext* yy, const char* text, int length) {
    if (length <= 0) return Diff_Leg_Value{"", 0, 0};
    const char* copy = yy->aux->store.copy(text, length);
    if (!copy) return Diff_Leg_Value{"", 0, 0};  // no storage: the empty text
    return Diff_Leg_Value{copy, length, 0};
}

static std::string_view sv(const Diff_Leg_Value& v) {
    return {v.text ? v.text : "", static_cast<size_t>(v.len > 0 ? v.len : 0)};
}

// ============================================================================
// actions
// ============================================================================

static void diff_leg_begin_document(_yycontext* yy) { diff_cb_begin_document(yy->aux->user); }
static void diff_leg_end_document(_yycontext* yy) { diff_cb_end_document(yy->aux->user); }
static void diff_leg_git_header(_yycontext* yy, Diff_Leg_Value line) {
    diff_cb_git_header_line(yy->aux->user, sv(line));
}
static void diff_leg_git_entry_end(_yycontext* yy) { diff_cb_git_entry_end(yy->aux->user); }
static void diff_leg_index_line(_yycontext* yy, Diff_Leg_Value o, Diff_Leg_Value n) {
    diff_cb_index_line(yy->aux->user, sv(o), sv(n));
}
static void diff_leg_file_mode(_yycontext* yy, Diff_Leg_Value kind, Diff_Leg_Value mode) {
    diff_cb_file_mode(yy->aux->user, sv(kind), sv(mode));
}
static void diff_leg_rename_copy(_yycontext* yy, Diff_Leg_Value kind, Diff_Leg_Value path) {
    diff_cb_rename_copy(yy->aux->user, sv(kind), sv(path));
}
static void diff_leg_binary(_yycontext* yy) { diff_cb_binary(yy->aux->user); }
static void diff_leg_file_header(_yycontext* yy, Diff_Leg_Value o, Diff_Leg_Value n) {
    diff_cb_file_header(yy->aux->user, sv(o), sv(n));
}
static void diff_leg_end_hunk(_yycontext* yy) { diff_cb_end_hunk(yy->aux->user); }

// ============================================================================
// entry point
// ============================================================================

namespace {

// One parser per thread, made on first use and reused by every later call
// on that thread, so its buffers stay allocated between parses.
struct Diff_Leg_Parser {
    yycontext yy{};
    Diff_Leg_Aux aux;
    ~Diff_Leg_Parser() {
        yyrelease(&yy);
        aux.store.release();
    }
};

thread_local Diff_Leg_Parser t_parser;

void reset(Diff_Leg_Parser& p) {
    p.yy.__pos = p.yy.__limit = 0;
    p.yy.__begin = p.yy.__end = 0;
    p.yy.__thunkpos = 0;
}

}  // namespace

namespace {

int finish(Diff_Leg_Parser& p, int ok, Diff_Parse_Context* user, int64_t* error_offset) {
    reset(p);
    p.aux.store.release();
    if (ok) return 1;
    diff_cb_syntax_error(user, p.aux.stop, p.aux.refusal ? p.aux.refusal : "syntax error");
    if (error_offset) *error_offset = p.aux.stop;
    return 0;
}

// The action list grows by doubling, and every growth copies it; the
// caller's estimate (or one action per 32 bytes of text) sizes it up front.
void presize_actions(Diff_Leg_Parser& p, int64_t length, int64_t hint) {
    int64_t want = hint > length / 32 ? hint : length / 32;
    if (want > INT_MAX / 2) want = INT_MAX / 2;
    if (!p.yy.__thunkslen || want <= p.yy.__thunkslen) return;
    void* grown = diff_leg_realloc(p.yy.__thunks, static_cast<size_t>(want) * sizeof(yythunk));
    if (!grown) return;
    p.yy.__thunks = static_cast<yythunk*>(grown);
    p.yy.__thunkslen = static_cast<int>(want);
}

void prepare(Diff_Leg_Parser& p, const char* text, int64_t length, Diff_Parse_Context* user) {
    p.aux.text = text;
    p.aux.length = length;
    p.aux.cursor = 0;
    p.aux.stop = 0;
    p.aux.hunk_old_count = p.aux.hunk_new_count = 0;
    p.aux.short_hunk = p.aux.entry_short = false;
    p.aux.entries = 0;
    p.aux.first_skip = -1;
    p.aux.first_combined = -1;
    p.aux.refusal = nullptr;
    p.aux.user = user;
    p.aux.store.reset();
    p.yy.aux = &p.aux;
    reset(p);
}

}  // namespace

int diff_grammar_parse(const char* text, int64_t length, Diff_Parse_Context* user, int64_t* error_offset) {
    if (error_offset) *error_offset = 0;
    if (!text || length < 0) length = 0;
    if (length >= DIFF_MAX_TEXT_BYTES) {
        diff_cb_syntax_error(user, 0, "diff text of 1 GiB or more");
        return 0;
    }
    Diff_Leg_Parser& p = t_parser;
    prepare(p, text, length, user);
    presize_actions(p, length, 0);
    int ok = yyparse(&p.yy);
    return finish(p, ok, user, error_offset);
}

int diff_grammar_parse_in_place(char* buffer, int64_t length, int64_t capacity, Diff_Parse_Context* user,
                                int64_t* error_offset, int64_t action_hint) {
    if (length < 0 || capacity < length + 1024) return diff_grammar_parse(buffer, length, user, error_offset);
    if (error_offset) *error_offset = 0;
    if (length >= DIFF_MAX_TEXT_BYTES) {
        diff_cb_syntax_error(user, 0, "diff text of 1 GiB or more");
        return 0;
    }
    Diff_Leg_Parser& p = t_parser;
    // The generated runtime sets its buffers up on its first parse; borrowing
    // the caller's buffer before that would leave the others unmade.
    if (!p.yy.__buflen) {
        prepare(p, "", 0, nullptr);
        yyparse(&p.yy);
        reset(p);
    }
    prepare(p, buffer, length, user);
    presize_actions(p, length, action_hint);
    p.aux.cursor = length;  // everything is in the buffer already
    char* own = p.yy.__buf;
    int own_len = p.yy.__buflen;
    // With at least 1024 bytes to spare the runtime never grows the buffer;
    // its only write, after a failed match, moves the text onto itself.
    p.yy.__buf = buffer;
    p.yy.__buflen = static_cast<int>(capacity > INT_MAX ? INT_MAX : capacity);
    p.yy.__limit = static_cast<int>(length);
    int ok = yyparse(&p.yy);
    p.yy.__buf = own;
    p.yy.__buflen = own_len;
    return finish(p, ok, user, error_offset);
}
