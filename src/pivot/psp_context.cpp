// Pivot context creation and teardown; column conversion and dictionary
// encoding.
#include "psp_context.h"
#include "run_shares.h"

#include <algorithm>
#include <new>
#include <thread>

bool string_interner_create(String_Interner* out) {
    *out = String_Interner{};
    try {
        out->string_data.reserve(4096);
        out->string_table.reserve(256);
        out->hash_next.reserve(256);
    } catch (const std::bad_alloc&) {
        // a missing reservation is not an error
    }
    try {
        out->hash_buckets.assign(256, 0xFFFFFFFFu);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void string_interner_destroy(String_Interner* interner) {
    if (interner) *interner = String_Interner{};
}

// Open-addressing map from text to first-appearance id: flat slots of
// (hash, id), so a lookup is one probe into a small array in the common
// case instead of a walk through allocated nodes.
struct Text_Id_Table {
    struct Slot {
        uint64_t hash = 0;
        int32_t id = -1;
    };
    std::vector<Slot> slots;
    uint64_t mask = 0;
    std::vector<std::string_view> texts;  // by id

    Text_Id_Table() : slots(1024), mask(1023) {}

    void grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        mask = slots.size() - 1;
        for (const Slot& s : old)
            if (s.id >= 0) place(s);
    }
    void place(const Slot& s) {
        uint64_t i = s.hash & mask;
        while (slots[i].id >= 0) i = (i + 1) & mask;
        slots[i] = s;
    }
    int32_t intern(std::string_view text) {
        uint64_t h = std::hash<std::string_view>{}(text);
        for (uint64_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.id < 0) {
                int32_t id = int32_t(texts.size());
                texts.push_back(text);
                s = Slot{h, id};
                if (texts.size() * 2 > slots.size()) grow();
                return id;
            }
            if (s.hash == h && texts[size_t(s.id)] == text) return s.id;
        }
    }
};

// Gives rows [begin, end) ids of their texts in table.
static void intern_rows(std::span<const std::string_view> values, size_t begin, size_t end, Text_Id_Table* table,
                        int32_t* out) {
    for (size_t r = begin; r < end; r++) {
        // Neighbouring rows often repeat a text: skip the hash then.
        if (r > begin && values[r].data() == values[r - 1].data() && values[r].size() == values[r - 1].size()) {
            out[r] = out[r - 1];
            continue;
        }
        out[r] = table->intern(values[r]);
    }
}

PSP_Error dictionary_encode_strings(std::span<const std::string_view> values, std::unique_ptr<int32_t[]>* codes,
                                    std::vector<std::string_view>* dictionary) {
    const size_t n = values.size();
    try {
        // Rows get ids per slice (in parallel on big columns), the slices'
        // distinct texts are merged and sorted, and every id is then mapped
        // to the position of its text in the sorted dictionary.
        std::unique_ptr<int32_t[]> out(new int32_t[n > 0 ? n : 1]);
        size_t slices = n >= (size_t(1) << 20) ? std::max(1u, std::min(8u, std::thread::hardware_concurrency())) : 1;
        std::vector<Text_Id_Table> local(slices);
        std::vector<size_t> cut(slices + 1);
        for (size_t k = 0; k <= slices; k++) cut[k] = n * k / slices;
        run_shares(slices, [&](size_t k) { intern_rows(values, cut[k], cut[k + 1], &local[k], out.get()); });

        Text_Id_Table merged;
        std::vector<std::vector<int32_t>> to_merged(slices);
        for (size_t k = 0; k < slices; k++) {
            to_merged[k].reserve(local[k].texts.size());
            for (std::string_view text : local[k].texts) to_merged[k].push_back(merged.intern(text));
        }
        const std::vector<std::string_view>& distinct = merged.texts;
        std::vector<int32_t> order(distinct.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = int32_t(i);
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return distinct[size_t(a)] < distinct[size_t(b)]; });
        std::vector<int32_t> position(distinct.size());
        std::vector<std::string_view> sorted(distinct.size());
        for (size_t pos = 0; pos < order.size(); pos++) {
            position[size_t(order[pos])] = int32_t(pos);
            sorted[pos] = distinct[size_t(order[pos])];
        }
        for (size_t k = 0; k < slices; k++)
            for (int32_t& id : to_merged[k]) id = position[size_t(id)];
        run_shares(slices, [&](size_t k) {
            const std::vector<int32_t>& map = to_merged[k];
            for (size_t r = cut[k]; r < cut[k + 1]; r++) out[r] = map[size_t(out[r])];
        });
        *codes = std::move(out);
        *dictionary = std::move(sorted);
    } catch (const std::bad_alloc&) {
        return PSP_Error::Out_Of_Memory;
    }
    return PSP_Error::None;
}

// Largest value of each column, -1 for none. Big columns are scanned in
// parallel slices, every thread taking its slice of each column, so that
// all the columns of a pivot cost one start of the threads.
static void column_maxes(const int32_t* const* v, const int64_t* n, size_t count, int32_t* out) {
    int64_t total = 0;
    for (size_t c = 0; c < count; c++) total += n[c];
    auto scan = [v, n, count](int64_t slice, int64_t slices, int32_t* part) {
        for (size_t c = 0; c < count; c++) {
            int32_t m = -1;
            for (int64_t r = n[c] * slice / slices, end = n[c] * (slice + 1) / slices; r < end; r++)
                m = v[c][r] > m ? v[c][r] : m;
            part[c] = m;
        }
    };
    const int64_t slices =
        total >= (int64_t(1) << 20) ? std::max(1u, std::min(8u, std::thread::hardware_concurrency())) : 1;
    std::vector<int32_t> part(size_t(slices) * count, -1);
    run_shares(size_t(slices), [&](size_t k) { scan(int64_t(k), slices, part.data() + k * count); });
    for (size_t c = 0; c < count; c++) {
        out[c] = -1;
        for (int64_t k = 0; k < slices; k++) out[c] = std::max(out[c], part[size_t(k) * count + c]);
    }
}

// The column's largest value may be known already (known_max), from a scan
// of several columns together.
static PSP_Error to_column(const Arrow_ZSC_Column* col, std::vector<std::unique_ptr<int32_t[]>>* code_arrays,
                           std::vector<std::vector<std::string_view>>* dictionaries, pivot::Arrow_Column* out,
                           const int32_t* known_max) {
    *out = pivot::Arrow_Column{};
    if (!col) return PSP_Error::Column_Not_Found;
    out->name = col->name;
    out->arrow_type = pivot::Arrow_Type::Dictionary;
    out->length = col->length;
    switch (col->type) {
        case Arrow_ZSC_Column_Type::Int32: {
            if (!col->data) {
                if (col->length > 0) return PSP_Error::Column_Not_Found;
                return PSP_Error::None;
            }
            const int32_t* v = static_cast<const int32_t*>(col->data);
            int32_t max = -1;
            if (known_max) {
                max = *known_max;
            } else {
                const int64_t length = col->length;
                column_maxes(&v, &length, 1, &max);
            }
            out->dict_indices = v;  // borrowed
            // One more than the largest value; a value of INT32_MAX leaves no room for that.
            if (max == INT32_MAX) return PSP_Error::Invalid_Config;
            out->cardinality = max + 1;
            return PSP_Error::None;
        }
        case Arrow_ZSC_Column_Type::String: {
            if (!col->data && col->length > 0) return PSP_Error::Column_Not_Found;
            std::span<const std::string_view> values;
            if (col->data && col->length > 0)
                values = std::span<const std::string_view>(static_cast<const std::string_view*>(col->data),
                                                           size_t(col->length));
            std::unique_ptr<int32_t[]> codes;
            std::vector<std::string_view> dictionary;
            PSP_Error e = dictionary_encode_strings(values, &codes, &dictionary);
            if (e != PSP_Error::None) return e;
            out->dict_indices = codes.get();
            out->cardinality = int32_t(dictionary.size());
            code_arrays->push_back(std::move(codes));
            dictionaries->push_back(std::move(dictionary));  // the buffer does not move with the list
            out->dictionary = dictionaries->back();
            return PSP_Error::None;
        }
        default: return PSP_Error::Invalid_Config;
    }
}

PSP_Error psp_arrow_zsc_to_column(const Arrow_ZSC_Column* col, std::vector<std::unique_ptr<int32_t[]>>* code_arrays,
                                  std::vector<std::vector<std::string_view>>* dictionaries, pivot::Arrow_Column* out) {
    return to_column(col, code_arrays, dictionaries, out, nullptr);
}

PSP_Error psp_context_create_from_arrow(const PSP_Config* config, const Arrow_ZSC_Table* table,
                                        const PSP_Column_Map* column_map, PSP_Context* out) {
    Multihist_Options options = out->group_options;
    *out = PSP_Context{};
    out->group_options = options;
    if (!config || !table) return PSP_Error::Invalid_Config;
    if (PSP_Error e = psp_config_validate(config); e != PSP_Error::None) return e;

    PSP_Context ctx;
    ctx.group_options = options;
    auto fail = [&](PSP_Error e) {
        psp_context_destroy(&ctx);
        return e;
    };
    if (PSP_Error e = psp_config_clone(config, &ctx.config); e != PSP_Error::None) return fail(e);
    if (!string_interner_create(&ctx.interner)) return fail(PSP_Error::Out_Of_Memory);

    const int count = config->row_pivot_count;
    try {
        ctx.pivot_columns.resize(size_t(count));
        ctx.pivot_column_ptrs.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return fail(PSP_Error::Out_Of_Memory);
    }
    // Columns up to the first one the map does not find; that one fails
    // after the ones before it are converted.
    std::vector<const Arrow_ZSC_Column*> sources;
    for (int i = 0; i < count; i++) {
        String_Id id = config->row_pivots[size_t(i)].column;
        auto it = column_map ? column_map->find(id) : PSP_Column_Map::const_iterator();
        if (!column_map || it == column_map->end() || it->second < 0 || size_t(it->second) >= table->columns.size())
            break;
        sources.push_back(&table->columns[size_t(it->second)]);
    }
    const int found = int(sources.size());
    // The largest values of all Int32 pivot columns in one scan.
    std::vector<const int32_t*> int_data;
    std::vector<int64_t> int_length;
    std::vector<int32_t> int_max(size_t(count), -1);
    std::vector<int> int_index(size_t(count), -1);
    for (int i = 0; i < found; i++) {
        const Arrow_ZSC_Column* c = sources[size_t(i)];
        if (c->type == Arrow_ZSC_Column_Type::Int32 && c->data) {
            int_index[size_t(i)] = int(int_data.size());
            int_data.push_back(static_cast<const int32_t*>(c->data));
            int_length.push_back(std::max<int64_t>(0, c->length));
        }
    }
    column_maxes(int_data.data(), int_length.data(), int_data.size(), int_max.data());
    for (int i = 0; i < found; i++) {
        const int k = int_index[size_t(i)];
        PSP_Error e = to_column(sources[size_t(i)], &ctx.pivot_dict_indices, &ctx.pivot_dicts,
                                &ctx.pivot_columns[size_t(i)], k >= 0 ? &int_max[size_t(k)] : nullptr);
        if (e != PSP_Error::None) return fail(e);
    }
    if (found < count) return fail(PSP_Error::Column_Not_Found);
    for (int i = 0; i < count; i++) ctx.pivot_column_ptrs[size_t(i)] = &ctx.pivot_columns[size_t(i)];

    // The input is every row in order; the group-by reads it as 0 .. n-1
    // instead of from an 8-byte-per-row list.
    Multihist_Result grouped;
    if (!multihist_pivot_all_rows(table->row_count, ctx.pivot_column_ptrs, &grouped, ctx.group_options))
        return fail(PSP_Error::Pivot_Failed);
    ctx.row_ids = std::move(grouped.row_ids);
    PSP_Error e = build_dense_tree_from_pivot(ctx.row_ids, grouped.groups, ctx.pivot_column_ptrs, count, &ctx.tree);
    Kept_Vectors<Pivot_Group>::instance().give(&grouped.groups);
    if (e != PSP_Error::None) return fail(e);

    switch (pivot_traversal_create(&ctx.tree, &ctx.traversal)) {
        case Pivot_Traversal_Result::Success: break;
        case Pivot_Traversal_Result::Invalid_Index: return fail(PSP_Error::Invalid_Index);
        case Pivot_Traversal_Result::Out_Of_Memory: return fail(PSP_Error::Out_Of_Memory);
        case Pivot_Traversal_Result::Already_Expanded: return fail(PSP_Error::Already_Expanded);
        case Pivot_Traversal_Result::Already_Collapsed: return fail(PSP_Error::Already_Collapsed);
        case Pivot_Traversal_Result::No_Children: return fail(PSP_Error::Node_Has_No_Children);
        case Pivot_Traversal_Result::No_Tree: return fail(PSP_Error::Invalid_Config);
    }
    uint32_t nodes = uint32_t(std::max<int64_t>(1, ctx.tree.node_len));
    uint32_t aggs = std::max<uint32_t>(1, config->aggregate_count);
    if (pivot_cache_create(nodes, aggs, &ctx.cache) != Pivot_Cache_Result::Success)
        return fail(PSP_Error::Out_Of_Memory);

    psp_context_move(out, &ctx);
    return PSP_Error::None;
}

void psp_context_move(PSP_Context* dst, PSP_Context* src) {
    if (dst == src) return;
    *dst = std::move(*src);
    // Array buffers move with their vectors; only the traversal points at a
    // member of the record itself.
    dst->traversal.tree = &dst->tree;
    *src = PSP_Context{};
}

void psp_context_destroy(PSP_Context* ctx) {
    if (!ctx) return;
    pivot_cache_destroy(&ctx->cache);
    pivot_traversal_destroy(&ctx->traversal);
    dense_tree_destroy(&ctx->tree);
    psp_config_clear_filter(&ctx->config);
    string_interner_destroy(&ctx->interner);
    *ctx = PSP_Context{};
}
