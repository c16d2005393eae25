// The usual filter, an and/or/not tree over column-versus-literal
// comparisons, evaluated straight into bit words. Each node gives two masks
// per 64 rows, the rows where it is true and the rows where it is false; a
// row in neither is null. That is the per-row three-valued logic with 64
// rows per operation and no per-row states in between. Blocks are long
// (64K rows) so every column is read as one long stream per block. A root
// that only joins comparisons with and, the commonest filter, is decided
// word by word across all its terms instead (see conjunction_words).
#include "expr_eval_words.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

using K = Expr_Node_Kind;
constexpr int WORDS = 1024;
constexpr int64_t BLOCK_ROWS = int64_t(WORDS) * 64;

struct Word_Masks {
    uint64_t t[WORDS];
    uint64_t f[WORDS];
};

bool node_ok(const Expr* e, uint32_t idx) { return idx < e->nodes.size(); }

bool literal_number(const Expr* e, uint32_t idx, double* out) {
    if (!node_ok(e, idx)) return false;
    const Expr_Node& nd = e->nodes[idx];
    auto v = [&](uint32_t i) { return i < e->values.size() ? e->values[i] : Expr_Value{}; };
    switch (nd.kind) {
        case K::Literal_Int32: *out = v(nd.left).i32_val; return true;
        case K::Literal_Int64: *out = double(v(nd.left).i64_val); return true;
        case K::Literal_Float32: *out = v(nd.left).f32_val; return true;
        case K::Literal_Float64: *out = v(nd.left).f64_val; return true;
        default: return false;
    }
}


bool numeric_column(const Expr* e, const Arrow_ZSC_Table* t, uint32_t idx) {
    if (!node_ok(e, idx) || e->nodes[idx].kind != K::Column_Ref) return false;
    uint32_t c = e->nodes[idx].left;
    if (!t || c >= t->columns.size() || !t->columns[c].data) return false;
    switch (t->columns[c].type) {
        case Arrow_ZSC_Column_Type::Int32:
        case Arrow_ZSC_Column_Type::Date32:
        case Arrow_ZSC_Column_Type::Int64:
        case Arrow_ZSC_Column_Type::Timestamp:
        case Arrow_ZSC_Column_Type::Float32:
        case Arrow_ZSC_Column_Type::Float64: return true;
        default: return false;
    }
}

bool is_comparison(K k) {
    return k == K::Cmp_Eq || k == K::Cmp_Ne || k == K::Cmp_Lt || k == K::Cmp_Le || k == K::Cmp_Gt || k == K::Cmp_Ge;
}

bool word_capable(const Expr* e, const Arrow_ZSC_Table* t, uint32_t idx, int depth) {
    if (!node_ok(e, idx) || depth > 64) return false;
    const Expr_Node& n = e->nodes[idx];
    double c;
    if (is_comparison(n.kind))
        return (numeric_column(e, t, n.left) && literal_number(e, n.right, &c)) ||
               (numeric_column(e, t, n.right) && literal_number(e, n.left, &c));
    if (n.kind == K::Logic_And || n.kind == K::Logic_Or)
        return word_capable(e, t, n.left, depth + 1) && word_capable(e, t, n.right, depth + 1);
    if (n.kind == K::Logic_Not) return word_capable(e, t, n.left, depth + 1);
    return false;
}

K mirrored(K k) {
    switch (k) {
        case K::Cmp_Lt: return K::Cmp_Gt;
        case K::Cmp_Le: return K::Cmp_Ge;
        case K::Cmp_Gt: return K::Cmp_Lt;
        case K::Cmp_Ge: return K::Cmp_Le;
        default: return k;
    }
}

// Relations of a value with a constant. `one` decides one row; `word`
// decides 64 rows at once into a bit word (bit k for row k).
template <typename T, typename Rel>
uint64_t word_scalar(const T* q, T c) {
    uint64_t w = 0;
    for (int k = 0; k < 64; k++) w |= uint64_t(Rel::one(q[k], c)) << k;
    return w;
}

enum class Cmp_Op : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

#if defined(__x86_64__) && defined(__GNUC__)
// The widest vectors the route may use (see expr_words_limit_vector_bits).
int g_vector_bits_limit = 512;

bool cpu_has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes && g_vector_bits_limit >= 256;
}

bool cpu_has_avx512() {
    static const bool yes = __builtin_cpu_supports("avx512f");
    return yes && g_vector_bits_limit >= 512;
}

// The ordered predicates are false on NaN and the unordered "not equal" is
// true, as in C++.
constexpr int f64_predicate(Cmp_Op op) {
    // Eq, Ne, Lt, Le, Gt, Ge.
    constexpr int preds[] = {_CMP_EQ_OQ, _CMP_NEQ_UQ, _CMP_LT_OQ, _CMP_LE_OQ, _CMP_GT_OQ, _CMP_GE_OQ};
    return preds[int(op)];
}

// The baseline instruction set decides two doubles or four 32-bit integers
// per comparison; where the processor has AVX2, a run of whole words is
// decided twice as wide.
template <Cmp_Op Op>
__attribute__((target("avx2"))) void f64_words_avx2(const double* q, double c, int words, uint64_t* out) {
    constexpr int pred = f64_predicate(Op);
    const __m256d cv = _mm256_set1_pd(c);
    for (int j = 0; j < words; j++, q += 64) {
        uint64_t w = 0;
        for (int k = 0; k < 64; k += 4)
            w |= uint64_t(uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(q + k), cv, pred)))) << k;
        out[j] = w;
    }
}

// With AVX-512 a comparison decides eight doubles or sixteen 32-bit
// integers straight into a mask register.
template <Cmp_Op Op>
__attribute__((target("avx512f"))) void f64_words_avx512(const double* q, double c, int words, uint64_t* out) {
    constexpr int pred = f64_predicate(Op);
    const __m512d cv = _mm512_set1_pd(c);
    for (int j = 0; j < words; j++, q += 64) {
        uint64_t w = 0;
        for (int k = 0; k < 64; k += 8) w |= uint64_t(_mm512_cmp_pd_mask(_mm512_loadu_pd(q + k), cv, pred)) << k;
        out[j] = w;
    }
}

template <bool Eq, bool Negate>
__attribute__((target("avx512f"))) void i32_words_avx512(const int32_t* q, int32_t c, int words, uint64_t* out) {
    const __m512i cv = _mm512_set1_epi32(c);
    for (int j = 0; j < words; j++, q += 64) {
        uint64_t w = 0;
        for (int k = 0; k < 64; k += 16) {
            const __m512i x = _mm512_loadu_si512(q + k);
            w |= uint64_t(Eq ? _mm512_cmpeq_epi32_mask(x, cv) : _mm512_cmpgt_epi32_mask(x, cv)) << k;
        }
        out[j] = Negate ? ~w : w;
    }
}

template <bool Eq, bool Negate>
__attribute__((target("avx2"))) void i32_words_avx2(const int32_t* q, int32_t c, int words, uint64_t* out) {
    const __m256i cv = _mm256_set1_epi32(c);
    for (int j = 0; j < words; j++, q += 64) {
        uint64_t w = 0;
        for (int k = 0; k < 64; k += 8) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k));
            const __m256i m = Eq ? _mm256_cmpeq_epi32(x, cv) : _mm256_cmpgt_epi32(x, cv);
            w |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(m)))) << k;
        }
        out[j] = Negate ? ~w : w;
    }
}
#endif

#if defined(__SSE2__)
#define VX_F64_REL(Name, op, intrinsic)                                              \
    struct Name {                                                                    \
        static bool one(double x, double c) { return x op c; }                      \
        static uint64_t word(const double* q, double c) {                           \
            __m128d cv = _mm_set1_pd(c);                                             \
            uint64_t w = 0;                                                          \
            for (int k = 0; k < 64; k += 2)                                          \
                w |= uint64_t(_mm_movemask_pd(intrinsic(_mm_loadu_pd(q + k), cv))) << k; \
            return w;                                                                \
        }                                                                            \
    };
#else
#define VX_F64_REL(Name, op, intrinsic)                                                 \
    struct Name {                                                                       \
        static bool one(double x, double c) { return x op c; }                         \
        static uint64_t word(const double* q, double c) { return word_scalar<double, Name>(q, c); } \
    };
#endif
// The SSE2 comparisons match C++'s on NaN: ordered ones are false, != is true.
VX_F64_REL(F64_Eq_Word, ==, _mm_cmpeq_pd)
VX_F64_REL(F64_Ne_Word, !=, _mm_cmpneq_pd)
VX_F64_REL(F64_Lt_Word, <, _mm_cmplt_pd)
VX_F64_REL(F64_Le_Word, <=, _mm_cmple_pd)
VX_F64_REL(F64_Gt_Word, >, _mm_cmpgt_pd)
VX_F64_REL(F64_Ge_Word, >=, _mm_cmpge_pd)
#undef VX_F64_REL

// The word relations with a run form that takes the wider instructions.
template <typename Word, Cmp_Op Op>
struct F64_Rel : Word {
    static void words(const double* q, double c, int n, uint64_t* out) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (cpu_has_avx512()) return f64_words_avx512<Op>(q, c, n, out);
        if (cpu_has_avx2()) return f64_words_avx2<Op>(q, c, n, out);
#endif
        for (int j = 0; j < n; j++) out[j] = Word::word(q + int64_t(j) * 64, c);
    }
};
using F64_Eq = F64_Rel<F64_Eq_Word, Cmp_Op::Eq>;
using F64_Ne = F64_Rel<F64_Ne_Word, Cmp_Op::Ne>;
using F64_Lt = F64_Rel<F64_Lt_Word, Cmp_Op::Lt>;
using F64_Le = F64_Rel<F64_Le_Word, Cmp_Op::Le>;
using F64_Gt = F64_Rel<F64_Gt_Word, Cmp_Op::Gt>;
using F64_Ge = F64_Rel<F64_Ge_Word, Cmp_Op::Ge>;

// 32-bit integers against an integer bound; `negate` turns > into <= and
// == into !=.
template <bool Eq, bool Negate>
struct I32_Rel {
    static bool one(int32_t x, int32_t c) { return (Eq ? x == c : x > c) != Negate; }
    static uint64_t word(const int32_t* q, int32_t c) {
#if defined(__SSE2__)
        __m128i cv = _mm_set1_epi32(c);
        uint64_t w = 0;
        for (int k = 0; k < 64; k += 4) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k));
            __m128i m = Eq ? _mm_cmpeq_epi32(x, cv) : _mm_cmpgt_epi32(x, cv);
            w |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(m))) << k;
        }
        return Negate ? ~w : w;
#else
        return word_scalar<int32_t, I32_Rel>(q, c);
#endif
    }
    static void words(const int32_t* q, int32_t c, int n, uint64_t* out) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (cpu_has_avx512()) return i32_words_avx512<Eq, Negate>(q, c, n, out);
        if (cpu_has_avx2()) return i32_words_avx2<Eq, Negate>(q, c, n, out);
#endif
        for (int j = 0; j < n; j++) out[j] = word(q + int64_t(j) * 64, c);
    }
};
struct Const_True {
    template <typename T> static bool one(T, T) { return true; }
    template <typename T> static uint64_t word(const T*, T) { return ~uint64_t(0); }
};
struct Const_False {
    template <typename T> static bool one(T, T) { return false; }
    template <typename T> static uint64_t word(const T*, T) { return 0; }
};

// 64-bit integers against an integer literal compare exactly: as doubles,
// values past 2^53 would round together. The baseline instruction set has
// no 64-bit integer comparison in vector registers, so where the processor
// has AVX2 a whole run of words is decided four rows per instruction.
#if defined(__x86_64__) && defined(__GNUC__)
// Eq, Gt and Lt are one comparison; Ne, Le and Ge are their complements.
template <Cmp_Op Op>
__attribute__((target("avx2"))) void i64_words_avx2(const int64_t* q, int64_t c, int words, uint64_t* out) {
    const __m256i cv = _mm256_set1_epi64x(c);
    constexpr bool complement = Op == Cmp_Op::Ne || Op == Cmp_Op::Le || Op == Cmp_Op::Ge;
    for (int j = 0; j < words; j++, q += 64) {
        uint64_t w = 0;
        for (int k = 0; k < 64; k += 4) {
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k));
            __m256i m;
            if constexpr (Op == Cmp_Op::Eq || Op == Cmp_Op::Ne) m = _mm256_cmpeq_epi64(x, cv);
            else if constexpr (Op == Cmp_Op::Gt || Op == Cmp_Op::Le) m = _mm256_cmpgt_epi64(x, cv);
            else m = _mm256_cmpgt_epi64(cv, x);
            w |= uint64_t(uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(m)))) << k;
        }
        out[j] = complement ? ~w : w;
    }
}

// AVX-512 has every relation of 64-bit integers as one comparison.
template <Cmp_Op Op>
__attribute__((target("avx512f"))) void i64_words_avx512(const int64_t* q, int64_t c, int words, uint64_t* out) {
    // Eq, Ne, Lt, Le, Gt, Ge.
    constexpr int preds[] = {_MM_CMPINT_EQ, _MM_CMPINT_NE,  _MM_CMPINT_LT,
                             _MM_CMPINT_LE, _MM_CMPINT_NLE, _MM_CMPINT_NLT};
    constexpr int pred = preds[int(Op)];
    const __m512i cv = _mm512_set1_epi64(c);
    for (int j = 0; j < words; j++, q += 64) {
        uint64_t w = 0;
        for (int k = 0; k < 64; k += 8) w |= uint64_t(_mm512_cmp_epi64_mask(_mm512_loadu_si512(q + k), cv, pred)) << k;
        out[j] = w;
    }
}
#endif

template <Cmp_Op Op>
struct I64_Rel {
    static bool one(int64_t x, int64_t c) {
        switch (Op) {
            case Cmp_Op::Eq: return x == c;
            case Cmp_Op::Ne: return x != c;
            case Cmp_Op::Lt: return x < c;
            case Cmp_Op::Le: return x <= c;
            case Cmp_Op::Gt: return x > c;
            case Cmp_Op::Ge: return x >= c;
        }
        return false;
    }
    static uint64_t word(const int64_t* q, int64_t c) { return word_scalar<int64_t, I64_Rel>(q, c); }
    static void words(const int64_t* q, int64_t c, int n, uint64_t* out) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (cpu_has_avx512()) return i64_words_avx512<Op>(q, c, n, out);
        if (cpu_has_avx2()) return i64_words_avx2<Op>(q, c, n, out);
#endif
        for (int j = 0; j < n; j++) out[j] = word(q + int64_t(j) * 64, c);
    }
};

// Raw relation bits of `n` words whose 64 rows all exist; relations
// without a run form go word by word.
template <typename Rel, typename T, typename C>
void relation_words(const T* q, C c, int n, uint64_t* out) {
    if constexpr (requires { Rel::words(q, c, n, out); }) {
        Rel::words(q, c, n, out);
    } else {
        for (int j = 0; j < n; j++) out[j] = Rel::word(q + int64_t(j) * 64, c);
    }
}

// Other pairings compare as 64-bit floats, as per row.
template <typename Rel>
struct Widened {
    template <typename T> static bool one(T x, double c) { return Rel::one(double(x), c); }
    template <typename T> static uint64_t word(const T* q, double c) {
        uint64_t w = 0;
        for (int k = 0; k < 64; k++) w |= uint64_t(Rel::one(double(q[k]), c)) << k;
        return w;
    }
};

// The relations of a family by comparison, in the order of Cmp_Op.
template <Cmp_Op Op>
using F64_Of = std::tuple_element_t<size_t(Op), std::tuple<F64_Eq, F64_Ne, F64_Lt, F64_Le, F64_Gt, F64_Ge>>;
template <Cmp_Op Op>
using Widened_F64_Of = Widened<F64_Of<Op>>;

// A term of a conjunction, made ready for the words whose 64 rows lie below
// its column's length: its relation over one word, and the column's validity.
struct Term;
using Term_Word = uint64_t (*)(const Term&, int64_t first_row);
struct Term {
    Term_Word word = nullptr;
    const void* data = nullptr;
    const uint64_t* valid = nullptr;  // validity words; null when the column has none
    size_t valid_words = 0;
    int64_t length = 0;
    int64_t ci = 0;  // the literal in the relation's own type
    double cd = 0;
};

template <typename C>
C term_constant(const Term& t) {
    if constexpr (std::is_same_v<C, double>) return t.cd;
    else return C(t.ci);
}

template <typename Rel, typename T, typename C>
uint64_t term_word(const Term& t, int64_t first) {
    return Rel::word(static_cast<const T*>(t.data) + first, term_constant<C>(t));
}

// The relations with a wider form, for one word at a time: AVX2 (`fn`) and
// AVX-512 (`fn512`). Each adaptor takes the instruction set of the run form
// it calls, so that the run form is inlined into it.
template <typename Rel>
struct Wide_Word {
    static constexpr Term_Word fn = nullptr;
    static constexpr Term_Word fn512 = nullptr;
};
#if defined(__x86_64__) && defined(__GNUC__)
template <typename T, typename C, void (*Words)(const T*, C, int, uint64_t*)>
__attribute__((target("avx2"))) uint64_t term_word_avx2(const Term& t, int64_t first) {
    uint64_t w;
    Words(static_cast<const T*>(t.data) + first, term_constant<C>(t), 1, &w);
    return w;
}
template <typename T, typename C, void (*Words)(const T*, C, int, uint64_t*)>
__attribute__((target("avx512f"))) uint64_t term_word_avx512(const Term& t, int64_t first) {
    uint64_t w;
    Words(static_cast<const T*>(t.data) + first, term_constant<C>(t), 1, &w);
    return w;
}
template <typename W, Cmp_Op Op>
struct Wide_Word<F64_Rel<W, Op>> {
    static constexpr Term_Word fn = term_word_avx2<double, double, f64_words_avx2<Op>>;
    static constexpr Term_Word fn512 = term_word_avx512<double, double, f64_words_avx512<Op>>;
};
template <bool Eq, bool Negate>
struct Wide_Word<I32_Rel<Eq, Negate>> {
    static constexpr Term_Word fn = term_word_avx2<int32_t, int32_t, i32_words_avx2<Eq, Negate>>;
    static constexpr Term_Word fn512 = term_word_avx512<int32_t, int32_t, i32_words_avx512<Eq, Negate>>;
};
template <Cmp_Op Op>
struct Wide_Word<I64_Rel<Op>> {
    static constexpr Term_Word fn = term_word_avx2<int64_t, int64_t, i64_words_avx2<Op>>;
    static constexpr Term_Word fn512 = term_word_avx512<int64_t, int64_t, i64_words_avx512<Op>>;
};
#endif


struct Word_Eval {
    const Expr* e = nullptr;
    const Arrow_ZSC_Table* t = nullptr;
    int64_t rows = 0;
    int64_t base = 0;  // first row of the block, a multiple of 64
    int words = 0;     // words of the block that hold table rows
    std::vector<std::unique_ptr<Word_Masks>> pool;
    size_t top = 0;

    Word_Masks* take() {
        if (top == pool.size()) pool.push_back(std::make_unique<Word_Masks>());
        return pool[top++].get();
    }

    // Rows of word j of the block that lie below `limit`.
    uint64_t below(int64_t limit, int j) const {
        int64_t first = base + int64_t(j) * 64;
        if (limit >= first + 64) return ~uint64_t(0);
        if (limit <= first) return 0;
        return (uint64_t(1) << (limit - first)) - 1;
    }

    // Comparison sinks: one decides the block's words into masks, the other
    // keeps the relation as a term of a conjunction.
    struct Block_Sink {
        Word_Eval* w;
        Word_Masks* out;
        template <typename Rel, typename T, typename C>
        void run(const T* p, C c, const Arrow_ZSC_Column& col) {
            w->compare_words<Rel>(p, c, col, out);
        }
    };
    struct Term_Sink {
        Term* term;
        template <typename Rel, typename T, typename C>
        void run(const T* p, C c, const Arrow_ZSC_Column& col) {
            Term& t = *term;
            t.word = term_word<Rel, T, C>;
#if defined(__x86_64__) && defined(__GNUC__)
            if (Wide_Word<Rel>::fn && cpu_has_avx2()) t.word = Wide_Word<Rel>::fn;
            if (Wide_Word<Rel>::fn512 && cpu_has_avx512()) t.word = Wide_Word<Rel>::fn512;
#endif
            t.data = p;
            t.valid = col.nulls.empty() ? nullptr : col.nulls.data();
            t.valid_words = col.nulls.size();
            t.length = col.length;
            if constexpr (std::is_same_v<C, double>) t.cd = c;
            else t.ci = c;
        }
    };

    template <typename Rel, typename T, typename C>
    void compare_words(const T* p, C c, const Arrow_ZSC_Column& col, Word_Masks* out) {
        // Rows at or past the column's length are null, like a clear validity bit.
        int64_t limit = col.length < rows ? col.length : rows;
        // Words whose 64 rows all lie below the limit are decided as one run.
        int64_t whole = limit > base ? (limit - base) / 64 : 0;
        int full = whole < words ? int(whole) : words;
        relation_words<Rel>(p + base, c, full, out->t);
        for (int j = full; j < words; j++) {
            int64_t first = base + int64_t(j) * 64;
            uint64_t w = 0;
            for (int64_t r = first; r < limit && r < first + 64; r++) w |= uint64_t(Rel::one(p[r], c)) << (r - first);
            out->t[j] = w;
        }
        const bool has_nulls = !col.nulls.empty();
        for (int j = 0; j < words; j++) {
            uint64_t valid = j < full ? ~uint64_t(0) : below(limit, j);
            if (has_nulls) {
                uint64_t wi = uint64_t(base) / 64 + uint64_t(j);
                valid &= wi < col.nulls.size() ? col.nulls[wi] : 0;
            }
            const uint64_t w = out->t[j];
            out->t[j] = w & valid;
            out->f[j] = ~w & valid;
        }
    }

    // The comparison node's relation, as the family's member for it.
    template <template <Cmp_Op> class Rel_Of, typename Sink, typename T, typename C>
    void compare_as(K kind, const T* p, C c, const Arrow_ZSC_Column& col, Sink& sink) {
        switch (kind) {
            case K::Cmp_Eq: return sink.template run<Rel_Of<Cmp_Op::Eq>>(p, c, col);
            case K::Cmp_Ne: return sink.template run<Rel_Of<Cmp_Op::Ne>>(p, c, col);
            case K::Cmp_Lt: return sink.template run<Rel_Of<Cmp_Op::Lt>>(p, c, col);
            case K::Cmp_Le: return sink.template run<Rel_Of<Cmp_Op::Le>>(p, c, col);
            case K::Cmp_Gt: return sink.template run<Rel_Of<Cmp_Op::Gt>>(p, c, col);
            default: return sink.template run<Rel_Of<Cmp_Op::Ge>>(p, c, col);
        }
    }

    // A 32-bit integer against a number: restated as a relation on integers
    // (x > b, x <= b, x == b, x != b, or a constant). Exact, since every
    // 32-bit integer is exact as a double, and it spares a conversion per row.
    template <typename Sink>
    void compare_i32(K kind, const int32_t* p, double c, const Arrow_ZSC_Column& col, Sink& sink) {
        constexpr double lo32 = -2147483648.0, hi32 = 2147483647.0;
        if (std::isnan(c)) {
            // Only "not equal" holds against NaN.
            if (kind == K::Cmp_Ne) return sink.template run<Const_True>(p, int32_t(0), col);
            return sink.template run<Const_False>(p, int32_t(0), col);
        }
        switch (kind) {
            case K::Cmp_Eq:
            case K::Cmp_Ne: {
                bool eq = kind == K::Cmp_Eq;
                if (!(c >= lo32 && c <= hi32 && std::floor(c) == c)) {
                    if (eq) return sink.template run<Const_False>(p, int32_t(0), col);
                    return sink.template run<Const_True>(p, int32_t(0), col);
                }
                if (eq) return sink.template run<I32_Rel<true, false>>(p, int32_t(c), col);
                return sink.template run<I32_Rel<true, true>>(p, int32_t(c), col);
            }
            case K::Cmp_Gt:
            case K::Cmp_Ge: {
                // x > c is x > floor(c); x >= c is x > ceil(c) - 1.
                double b = kind == K::Cmp_Gt ? std::floor(c) : std::ceil(c) - 1;
                if (b < lo32) return sink.template run<Const_True>(p, int32_t(0), col);
                if (b >= hi32) return sink.template run<Const_False>(p, int32_t(0), col);
                return sink.template run<I32_Rel<false, false>>(p, int32_t(b), col);
            }
            default: {
                // x < c is x <= ceil(c) - 1; x <= c is x <= floor(c).
                double b = kind == K::Cmp_Lt ? std::ceil(c) - 1 : std::floor(c);
                if (b < lo32) return sink.template run<Const_False>(p, int32_t(0), col);
                if (b >= hi32) return sink.template run<Const_True>(p, int32_t(0), col);
                return sink.template run<I32_Rel<false, true>>(p, int32_t(b), col);
            }
        }
    }

    // Hands the comparison node's relation, column and constant to the sink.
    template <typename Sink>
    void compare(const Expr_Node& nd, Sink& sink) {
        K kind = nd.kind;
        double c = 0;
        uint32_t col_node = nd.left, lit_node = nd.right;
        if (!literal_number(e, nd.right, &c)) {
            literal_number(e, nd.left, &c);
            col_node = nd.right;
            lit_node = nd.left;
            kind = mirrored(kind);
        }
        const Arrow_ZSC_Column& col = t->columns[e->nodes[col_node].left];
        switch (col.type) {
            case Arrow_ZSC_Column_Type::Int32:
            case Arrow_ZSC_Column_Type::Date32:
                return compare_i32(kind, static_cast<const int32_t*>(col.data), c, col, sink);
            case Arrow_ZSC_Column_Type::Int64:
            case Arrow_ZSC_Column_Type::Timestamp: {
                int64_t ci;
                const int64_t* p = static_cast<const int64_t*>(col.data);
                if (expr_literal_integer(e, lit_node, &ci)) return compare_as<I64_Rel>(kind, p, ci, col, sink);
                return compare_as<Widened_F64_Of>(kind, p, c, col, sink);
            }
            case Arrow_ZSC_Column_Type::Float32:
                return compare_as<Widened_F64_Of>(kind, static_cast<const float*>(col.data), c, col, sink);
            default: return compare_as<F64_Of>(kind, static_cast<const double*>(col.data), c, col, sink);
        }
    }

    void eval(uint32_t idx, Word_Masks* out) {
        const Expr_Node& nd = e->nodes[idx];
        if (nd.kind == K::Logic_Not) {
            eval(nd.left, out);
            for (int j = 0; j < words; j++) std::swap(out->t[j], out->f[j]);
            return;
        }
        if (nd.kind != K::Logic_And && nd.kind != K::Logic_Or) {
            Block_Sink sink{this, out};
            return compare(nd, sink);
        }
        bool is_and = nd.kind == K::Logic_And;
        eval(nd.left, out);
        // The right side is skipped when the left decides every row of the block.
        uint64_t undecided = 0;
        for (int j = 0; j < words; j++) undecided |= ~(is_and ? out->f[j] : out->t[j]) & below(rows, j);
        if (!undecided) return;
        Word_Masks* r = take();
        eval(nd.right, r);
        if (is_and) {
            for (int j = 0; j < words; j++) {
                out->t[j] &= r->t[j];
                out->f[j] |= r->f[j];
            }
        } else {
            for (int j = 0; j < words; j++) {
                out->t[j] |= r->t[j];
                out->f[j] &= r->f[j];
            }
        }
        top--;
    }

    // A root that joins comparisons with and alone, the usual filter: a row
    // matches only where every term is true, so no term needs its false
    // rows. Over the words whose rows every column holds, all the terms of a
    // word are decided one after another, reading the columns side by side
    // in one pass over the table (long blocks per term, one column after
    // another, read slower), and a word that a term leaves empty does not
    // read the later terms' columns. Returns the number of words decided,
    // from the first.
    int64_t conjunction_words(const std::vector<uint32_t>& term_nodes, uint64_t* out) {
        std::vector<Term> terms(term_nodes.size());
        int64_t limit = rows;
        for (size_t i = 0; i < terms.size(); i++) {
            Term_Sink sink{&terms[i]};
            compare(e->nodes[term_nodes[i]], sink);
            limit = std::min(limit, terms[i].length);
        }
        const int64_t whole = limit > 0 ? limit / 64 : 0;
        for (int64_t j = 0; j < whole; j++) {
            uint64_t w = ~uint64_t(0);
            for (const Term& t : terms) {
                uint64_t m = t.word(t, j * 64);
                if (t.valid) m &= size_t(j) < t.valid_words ? t.valid[j] : 0;
                w &= m;
                if (!w) break;
            }
            out[j] = w;
        }
        return whole;
    }
};

// The comparisons of a root that joins them with and alone, in order; false
// for any other shape.
bool conjunction_terms(const Expr* e, uint32_t idx, int depth, std::vector<uint32_t>* terms) {
    if (!node_ok(e, idx) || depth > 64) return false;
    const Expr_Node& n = e->nodes[idx];
    if (n.kind == K::Logic_And)
        return conjunction_terms(e, n.left, depth + 1, terms) && conjunction_terms(e, n.right, depth + 1, terms);
    if (!is_comparison(n.kind)) return false;
    terms->push_back(idx);
    return true;
}

}  // namespace

bool expr_literal_integer(const Expr* e, uint32_t idx, int64_t* out) {
    if (!node_ok(e, idx)) return false;
    const Expr_Node& nd = e->nodes[idx];
    auto v = [&](uint32_t i) { return i < e->values.size() ? e->values[i] : Expr_Value{}; };
    switch (nd.kind) {
        case K::Literal_Int32: *out = v(nd.left).i32_val; return true;
        case K::Literal_Int64: *out = v(nd.left).i64_val; return true;
        default: return false;
    }
}

bool expr_eval_words(const Expr* expr, const Arrow_ZSC_Table* table, std::vector<uint64_t>* bits) {
    if (!expr || !table || !word_capable(expr, table, expr->root, 0)) return false;
    int64_t rows = table->row_count < 0 ? 0 : table->row_count;
    if (bits->size() != size_t((rows + 63) / 64)) return false;
    Word_Eval w;
    w.e = expr;
    w.t = table;
    w.rows = rows;
    // A conjunction decides the words of rows every column holds; the rest,
    // where some column ends, go block by block.
    std::vector<uint32_t> terms;
    const int64_t first = conjunction_terms(expr, expr->root, 0, &terms) ? w.conjunction_words(terms, bits->data()) * 64 : 0;
    for (int64_t base = first; base < rows; base += BLOCK_ROWS) {
        int64_t in_block = rows - base < BLOCK_ROWS ? rows - base : BLOCK_ROWS;
        w.base = base;
        w.words = int((in_block + 63) / 64);
        w.top = 0;
        Word_Masks* m = w.take();
        w.eval(expr->root, m);
        std::memcpy(bits->data() + base / 64, m->t, size_t(w.words) * 8);
    }
    return true;
}

void expr_words_limit_vector_bits(int bits) {
#if defined(__x86_64__) && defined(__GNUC__)
    g_vector_bits_limit = bits;
#else
    (void)bits;
#endif
}
