// A pivot result over a column table: configuration copy, dense tree,
// traversal, aggregate cache, the rows in group order and the
// dictionary-coded pivot columns.
#pragma once

#include "arrow_zsc.h"
#include "dense_tree.h"
#include "multihist.h"
#include "psp_config.h"

#include <memory>
#include <unordered_map>

struct String_Entry {
    uint32_t offset = 0;
    uint16_t length = 0;
    uint32_t hash = 0;
};

// Carried by every context; nothing interns into it yet.
struct String_Interner {
    std::vector<uint8_t> string_data;
    std::vector<String_Entry> string_table;
    std::vector<uint32_t> hash_buckets;  // 256 heads, 0xFFFFFFFF = empty
    std::vector<uint32_t> hash_next;
    uint32_t total_bytes = 0;
    uint32_t num_lookups = 0;
    uint32_t num_hits = 0;
};
bool string_interner_create(String_Interner* out);
void string_interner_destroy(String_Interner* interner);

using PSP_Column_Map = std::unordered_map<String_Id, int64_t>;

struct PSP_Context {
    PSP_Config config;
    Dense_Tree tree;
    Pivot_Traversal traversal;  // its tree is always this context's tree
    Pivot_Aggregate_Cache cache;
    String_Interner interner;
    Row_Id_List row_ids;  // table rows in group order
    std::vector<pivot::Arrow_Column> pivot_columns;
    std::vector<const pivot::Arrow_Column*> pivot_column_ptrs;
    std::vector<std::unique_ptr<int32_t[]>> pivot_dict_indices;  // codes made by encoding
    std::vector<std::vector<std::string_view>> pivot_dicts;       // dictionaries made by encoding
    int64_t writer_thread_id = 0;
    Multihist_Options group_options;  // how the group-by may run
};

// Builds the context in place (it must not be moved afterwards without
// psp_context_move). On failure the context is left zero.
PSP_Error psp_context_create_from_arrow(const PSP_Config* config, const Arrow_ZSC_Table* table,
                                        const PSP_Column_Map* column_map, PSP_Context* out);
void psp_context_destroy(PSP_Context* ctx);
// Moves a finished context and points its traversal at the new tree.
void psp_context_move(PSP_Context* dst, PSP_Context* src);

// String columns append their new code array and dictionary to the lists.
// Stores for every node the sum of values[row] over the node's rows (rows
// outside values count nothing) at aggregate agg, count 1, not null: what
// the treemap shows. Leaves are summed from their rows, inner nodes from
// their children, so every row is read once. On big tables of whole-number
// values the leaves are summed in table order, which reads the pivot
// columns' codes: they must still be the ones the context was made from.
void psp_cache_store_sums(PSP_Context* ctx, std::span<const double> values, Agg_Idx agg);

PSP_Error psp_arrow_zsc_to_column(const Arrow_ZSC_Column* column,
                                  std::vector<std::unique_ptr<int32_t[]>>* code_arrays,
                                  std::vector<std::vector<std::string_view>>* dictionaries, pivot::Arrow_Column* out);
// Codes follow the byte-wise sorted order of the distinct texts.
PSP_Error dictionary_encode_strings(std::span<const std::string_view> values, std::unique_ptr<int32_t[]>* codes,
                                    std::vector<std::string_view>* dictionary);
