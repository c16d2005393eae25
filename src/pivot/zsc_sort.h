// Sorting a zero-sided context by up to any number of criteria; the result
// is stored as identity, reversal or an explicit ordering array.
#pragma once

#include "arrow_zsc.h"

#include <span>

Arrow_ZSC_Error arrow_zsc_sort_by(Arrow_Zero_Sided_Context* ctx, std::span<const Sort_Criterion> criteria);
void arrow_zsc_clear_sort(Arrow_Zero_Sided_Context* ctx);

// True when physical row a is shown before row b under the criteria
// (criteria must be resolved: column_index set). Nulls go where
// `nulls_first` says and NaN after every number, in either direction; ties
// go to the lower row, so this is a strict weak ordering.
bool arrow_zsc_row_less(const Arrow_ZSC_Table* table, std::span<const Sort_Criterion> criteria, int64_t a, int64_t b);
