// Whole-table evaluation of an and/or/not tree over comparisons of numeric
// columns with number literals, straight into row bit words.
#pragma once

#include "expr_eval.h"

#include <cstdint>
#include <vector>

// Fills `bits` (already ceil(row_count / 64) zeroed words) and returns true
// when the expression has that shape; returns false and leaves `bits` alone
// otherwise. The result is the per-row result for every row.
bool expr_eval_words(const Expr* expr, const Arrow_ZSC_Table* table, std::vector<uint64_t>* bits);

// The widest vector instructions the route may use where the processor
// has them: 512 (the start value), 256 or 128 bits. Every width gives the
// same bits; tests use this to check each route on one machine.
void expr_words_limit_vector_bits(int bits);

// The value of an integer literal node (Int32 or Int64) as a 64-bit integer;
// false for any other node or an index out of range.
bool expr_literal_integer(const Expr* e, uint32_t idx, int64_t* out);
