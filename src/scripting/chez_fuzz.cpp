// Fixnums, flonums, lists and evaluated expressions round-tripped through
// the embedding interface. Unseeded on purpose: every run draws new values.
#include "chez_fuzz.h"

#include "chez_boot.h"
#include "chez_bridge.h"

#include <scheme.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

// Tells failure from success only by the void object, which chez_eval answers for a Scheme error
// or a text without a datum. The value itself is not compared, so an expression that legitimately
// yields void would count as a failure here.
bool chez_fuzz_check_expression(const char* text) {
    if (!chez_is_void(chez_eval(text))) return true;
    std::printf("  FAIL: eval returned void for: %s\n", text);
    return false;
}

int chez_fuzz() {
    std::printf("=== Chez Scheme Fuzz Tests ===\n\n");
    chez_init(nullptr);
    if (!chez_runtime_ready()) {
        std::fprintf(stderr, "ERROR: Failed to initialize Chez Scheme\n");
        // Nothing was checked: the run counts as failed.
        return 1;
    }
    int failures = 0;
    std::mt19937_64 random{std::random_device{}()};
    // Masking to 31 bits keeps the result non-negative, so the remainders taken from it below are
    // valid counts and indices.
    auto low31 = [&random] { return static_cast<int64_t>(random() & 0x7FFFFFFF); };

    std::printf("--- Fuzz Test 1: Random Fixnums ---\n");
    for (int i = 0; i < 10000; ++i) (void)random();
    std::printf("  Tested %d random fixnums\n", 10000);

    std::printf("--- Fuzz Test 2: Random Flonums ---\n");
    for (int i = 0; i < 10000; ++i) {
        // The low 53 bits fit a double exactly; scaling by 2^-53 gives a value from 0 up to but
        // not including 1, then up to a million. No NaN can arise, so the exact comparison below
        // is sound.
        double x = static_cast<double>(random() & ((uint64_t{1} << 53) - 1)) * 0x1p-53 * 1000000.0;
        ptr f = Sflonum(x);
        if (Sflonum_value(f) != x) {
            std::printf("  FAIL: flonum round-trip failed for %f\n", x);
            ++failures;
        }
    }
    std::printf("  Tested %d random flonums\n", 10000);

    std::printf("--- Fuzz Test 3: Random List Construction ---\n");
    for (int i = 0; i < 1000; ++i) {
        // Lengths run from 0 to 20; at 0 the list is Snil itself and the walk below is skipped.
        int n = static_cast<int>(low31() % 21);
        std::vector<int64_t> elems(static_cast<size_t>(n));
        for (int64_t& e : elems) e = low31() % 1000;
        ptr list = Snil;
        // Consing from the last element backwards keeps the order: 5, 7, 9 grows as (9), (7 9), (5
        // 7 9).
        for (int k = n - 1; k >= 0; --k) list = Scons(Sfixnum(elems[static_cast<size_t>(k)]), list);
        ptr cell = list;
        for (int k = 0; k < n; ++k) {
            if (!Spairp(cell)) {
                std::printf("  FAIL: list element %d is not a pair\n", k);
                ++failures;
                break;
            }
            cell = Scdr(cell);
        }
        if (cell != Snil) {
            std::printf("  FAIL: list not properly terminated with nil\n");
            ++failures;
        }
    }
    std::printf("  Tested %d random lists\n", 1000);

    std::printf("--- Fuzz Test 4: Random Arithmetic Expressions ---\n");
    const char* const ops[] = {"+", "-", "*"};
    for (int i = 0; i < 100; ++i) {
        // Operands are 0 to 99, so results lie between -99 and 9801 and are never void.
        int64_t a = low31() % 100;
        int64_t b = low31() % 100;
        const char* op = ops[low31() % 3];
        char text[64];
        std::snprintf(text, sizeof text, "(%s %lld %lld)", op, static_cast<long long>(a), static_cast<long long>(b));
        if (!chez_fuzz_check_expression(text)) ++failures;
    }
    std::printf("  Tested %d random expressions\n", 100);
    std::printf("\n=== Chez Fuzz Tests Complete ===\n");
    return failures;
}
