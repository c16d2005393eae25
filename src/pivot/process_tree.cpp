// The process monitor's pivot context and its expansion paths.
#include "process_tree.h"

#include "shown_text.h"

#include <algorithm>
#include <cstdio>

// Turns one refresh of the process table into a grouped tree and carries its open and closed
// groups over to the next one. Init fixes the configuration and column map, then
// build_aggregated_tree creates the context, gives each node a label and sums its rows into the
// cache. Labels and cache are indexed by node id, so the path functions need the labels built with
// the context they are given. Node ids mean nothing after a rebuild, so paths hold label text:
// save them before the table is refilled, and apply them once the new tree is built.
void process_tree_init(Process_Tree* t) {
    arrow_table_init(&t->table);
    t->config = PSP_Config{};
    psp_config_add_row_pivot(&t->config, 0, PSP_Transform::None);
    psp_config_add_row_pivot(&t->config, 1, PSP_Transform::None);
    // Ids 10 to 12 have no entry in column_map: context creation looks up only the row pivots
    // there. The three aggregates still matter, since validation rejects a configuration without
    // one and their count sizes the cache.
    psp_config_add_aggregate(&t->config, 10, PSP_Aggregate_Type::Sum, 100);
    psp_config_add_aggregate(&t->config, 11, PSP_Aggregate_Type::Sum, 101);
    psp_config_add_aggregate(&t->config, 12, PSP_Aggregate_Type::Sum, 102);
    t->column_map = PSP_Column_Map{{0, 2}, {1, 1}};  // user, then command name
    t->ctx = PSP_Context{};
    t->labels.clear();
}

void process_tree_destroy(Process_Tree* t) {
    // The context goes first because its dictionaries hold views of strings that live in the
    // arena.
    psp_context_destroy(&t->ctx);
    process_string_arena_reset(&t->table.arena);
    arrow_table_clear(&t->table);
    arrow_table_destroy(&t->table);
    psp_config_destroy(&t->config);
    t->config = PSP_Config{};
    PSP_Column_Map().swap(t->column_map);
    // Swapping with an empty vector releases the buffer, which clear() would keep.
    std::vector<Node_Label>().swap(t->labels);
}

// Labels are replaced only after the context is built, so an early false leaves the previous ones
// in place.
bool build_aggregated_tree(Process_Tree* t) {
    const Arrow_ZSC_Table& table = t->table.table;
    if (table.row_count == 0 || table.columns.size() < 5) return false;
    PSP_Error err = psp_context_create_from_arrow(&t->config, &table, &t->column_map, &t->ctx);
    if (err != PSP_Error::None) {
        std::fprintf(stderr, "Failed to create PSP context: %s\n", psp_error_name(err));
        return false;
    }
    const Dense_Tree& tree = t->ctx.tree;
    // These casts depend on the column order and types of Process_Table: pid, name, user,
    // cpu_usage, mem_rss. The indices in column_map follow the same order.
    const auto* names = static_cast<const std::string_view*>(table.columns[1].data);
    const auto* users = static_cast<const std::string_view*>(table.columns[2].data);
    const auto* cpu = static_cast<const float*>(table.columns[3].data);
    const auto* mem = static_cast<const int64_t*>(table.columns[4].data);
    const int64_t rows = table.row_count;
    const int64_t positions = int64_t(t->ctx.row_ids.size());
    t->labels.assign(size_t(tree.node_len), Node_Label{});
    for (int64_t j = 0; j < tree.node_len; j++) {
        Node_Label& label = t->labels[size_t(j)];
        // A node covers the slice [begin, end) of row_ids, not of the table. With row_ids {2, 0,
        // 1}, a node with slice [1, 3) covers table rows 0 and 1.
        const int64_t begin = tree.row_begin[size_t(j)], end = tree.row_end[size_t(j)];
        if (j == 0) {
            label = {"(All)", 0, {}};
        } else {
            // With two pivots, a node below the root that has children is a user and one without
            // is a command.
            const bool inner = tree.nchild[size_t(j)] > 0;
            label = {"?", inner ? 1 : 2, {}};
            if (begin >= 0 && begin < positions) {
                // Any row of the slice would do, since all share the grouped value; the first is
                // taken.
                const int64_t r = t->ctx.row_ids[size_t(begin)];
                if (r >= 0 && r < rows) label.text = inner ? users[r] : names[r];
            }
        }
        label.shown = label.text;
        // Only the drawn text is replaced; label.text stays raw because paths are matched on it.
        // The marked copy goes to the arena because shown is only a view.
        if (shown_text_needs_marks(label.text))
            label.shown = process_string_arena_copy(&t->table.arena, shown_text_marked(label.text));
        double count = 0, cpu_sum = 0;
        // Unsigned, so an overflowing sum wraps instead of being undefined behaviour.
        uint64_t mem_sum = 0;
        // Every node sums its own slice, so a row is counted once at each level and no child
        // totals are needed.
        for (int64_t p = std::max<int64_t>(begin, 0); p < end && p < positions; p++) {
            const int64_t r = t->ctx.row_ids[size_t(p)];
            if (r < 0 || r >= rows) continue;
            count += 1;
            cpu_sum += double(cpu[r]);
            mem_sum += uint64_t(mem[r]);
        }
        pivot_cache_set(&t->ctx.cache, uint32_t(j), PROCESS_AGG_COUNT, Aggregate_Value{count, 1, 0, false});
        pivot_cache_set(&t->ctx.cache, uint32_t(j), PROCESS_AGG_CPU, Aggregate_Value{cpu_sum, 1, 0, false});
        pivot_cache_set(&t->ctx.cache, uint32_t(j), PROCESS_AGG_MEM, Aggregate_Value{double(mem_sum), 1, 0, false});
    }
    return true;
}

// The cast is unchecked: userdata must be null or the address of a std::vector<Node_Label>.
std::string_view node_label_text(int64_t node, void* userdata) {
    const auto* labels = static_cast<const std::vector<Node_Label>*>(userdata);
    if (!labels || node < 0 || size_t(node) >= labels->size()) return "?";
    return (*labels)[size_t(node)].shown;
}

namespace {

// The labels from the first level below the root down to the node.
Expansion_Path path_of(PSP_Context* ctx, const std::vector<Node_Label>& labels, int64_t node) {
    // Climbs from the node and stops before root 0, so the root itself yields an empty path. Node
    // 5 under user node 2 gives {5, 2}, which is read backwards into {user, command}.
    std::vector<int64_t> chain;
    for (int64_t at = node; at > 0; at = dense_tree_get_parent(&ctx->tree, at)) chain.push_back(at);
    Expansion_Path path;
    for (size_t i = chain.size(); i-- > 0;)
        if (size_t(chain[i]) < labels.size()) path.emplace_back(labels[size_t(chain[i])].text);
    return path;
}

// The first child of `parent` whose label is `want`, or -1.
int64_t child_by_label(const PSP_Context* ctx, const std::vector<Node_Label>& labels, int64_t parent,
                       std::string_view want) {
    // Children have consecutive ids, so first and count describe them all.
    const Dense_Tree_Children kids = dense_tree_children(&ctx->tree, parent);
    for (int64_t c = kids.first; c < kids.first + kids.count; c++)
        if (size_t(c) < labels.size() && labels[size_t(c)].text == want) return c;
    return -1;
}

// Expand and collapse take a row of the visible list, not a node id; -1 means the node is not
// shown.
int64_t visible_row_of(const Pivot_Traversal* t, int64_t node) {
    for (uint32_t r = 0; r < t->count; r++)
        if (int64_t(t->tree_idx[r]) == node) return r;
    return -1;
}

}  // namespace

std::vector<Expansion_Path> save_expansion_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels) {
    std::vector<Expansion_Path> paths;
    if (!ctx) return paths;
    for (uint32_t node : pivot_traversal_get_expanded_indices(&ctx->traversal)) {
        if (node >= labels.size()) continue;
        paths.push_back(path_of(ctx, labels, node));
    }
    return paths;
}

std::vector<Expansion_Path> save_collapsed_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels) {
    std::vector<Expansion_Path> paths;
    if (!ctx) return paths;
    const Pivot_Traversal* t = &ctx->traversal;
    const int64_t n = std::min<int64_t>(ctx->tree.node_len, int64_t(labels.size()));
    // Scans all nodes rather than visible rows, so that closed groups hidden under another are
    // found too.
    for (int64_t node = 0; node < n; node++) {
        if (dense_tree_children(&ctx->tree, node).count == 0) continue;
        if (expansion_bitmap_get(&t->expanded, uint32_t(node))) continue;
        paths.push_back(path_of(ctx, labels, node));
    }
    return paths;
}

void apply_collapsed_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels,
                           const std::vector<Expansion_Path>& paths) {
    if (!ctx || ctx->tree.node_len <= 0) return;
    Pivot_Traversal* t = &ctx->traversal;
    for (const Expansion_Path& path : paths) {
        // An empty path stays at node 0 and so closes the root.
        int64_t node = 0;
        for (const std::string& want : path) {
            node = child_by_label(ctx, labels, node, want);
            if (node < 0) break;
        }
        if (node < 0) continue;
        // Looked up afresh for each path, because an earlier collapse shifts the rows.
        const int64_t row = visible_row_of(t, node);
        // A group hidden under a closed one stays closed when that one opens.
        if (row >= 0) pivot_traversal_collapse(t, uint32_t(row));
        else expansion_bitmap_clear(&t->expanded, uint32_t(node));
    }
}

void apply_expansion_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels,
                           const std::vector<Expansion_Path>& paths) {
    if (!ctx) return;
    Pivot_Traversal* t = &ctx->traversal;
    for (const Expansion_Path& path : paths) {
        if (path.empty()) continue;
        int64_t current = 0;
        bool complete = true;
        for (const std::string& want : path) {
            const int64_t found = child_by_label(ctx, labels, current, want);
            if (found < 0) {
                complete = false;
                break;
            }
            // The parent is opened before stepping down, which brings the child into the visible
            // list for its own lookup.
            const int64_t row = visible_row_of(t, current);
            if (row >= 0) pivot_traversal_expand(t, uint32_t(row));
            current = found;
        }
        // The loop opens only the nodes above the last one. For {"alice"} it opens the root, and
        // this step opens alice.
        if (complete && current != 0 && dense_tree_children(&ctx->tree, current).count > 0) {
            const int64_t row = visible_row_of(t, current);
            if (row >= 0) pivot_traversal_expand(t, uint32_t(row));
        }
    }
}
