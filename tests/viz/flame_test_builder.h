// A test-only Flame_Model builder: folded stacks ("main;parse;lex" with a
// sample count) become a call tree whose boxes are fractions of all samples.
#pragma once

#include "flamegraph.h"

#include <algorithm>
#include <string>
#include <vector>

// Turns sample stacks into a finished model in three passes over one node array. The first pass
// walks each stack from its outermost frame and reuses a node when the same function already sits
// under the same parent, so shared prefixes merge and their samples add up. The second pass
// derives widths and left edges from those totals, so it has to wait until every stack is counted.
// The last sorts the nodes by row and records where each row starts and ends.
struct Flame_Stack {
    std::vector<std::string> frames;
    uint32_t samples;
};

inline Flame_Model* flame_test_build(const std::vector<Flame_Stack>& stacks) {
    auto* m = new Flame_Model;
    auto child_named = [&](uint32_t parent, uint32_t func, uint16_t depth) {
        uint32_t last = FLAME_NODE_NONE;
        // Roots have no parent to hold their chain. The first node ever pushed is a root, so their
        // search starts at node 0 and follows next_sibling.
        uint32_t c = parent == FLAME_NODE_NONE ? (m->nodes.empty() ? FLAME_NODE_NONE : 0) : m->nodes[parent].first_child;
        for (; c != FLAME_NODE_NONE; c = m->nodes[c].next_sibling) {
            if (m->nodes[c].func_id == func && m->nodes[c].depth == depth) return c;
            last = c;
        }
        Flame_Node n;
        n.depth = depth;
        n.parent_idx = parent;
        n.func_id = func;
        const uint32_t k = uint32_t(m->nodes.size());
        m->nodes.push_back(n);
        // The search left `last` at the end of the chain, so siblings keep the order they were
        // first seen in.
        if (last != FLAME_NODE_NONE) {
            m->nodes[last].next_sibling = k;
        } else if (parent != FLAME_NODE_NONE) {
            m->nodes[parent].first_child = k;
        }
        return k;
    };
    for (const Flame_Stack& s : stacks) {
        m->total_samples += s.samples;
        uint32_t parent = FLAME_NODE_NONE;
        for (size_t d = 0; d < s.frames.size(); ++d) {
            const uint32_t k = child_named(parent, flame_string_table_intern(&m->string_table, s.frames[d]), uint16_t(d));
            m->nodes[k].total_samples += s.samples;
            // Only the innermost frame gets self samples: with main;parse;lex 30 and main;parse
            // 30, parse has 60 in total and 30 of its own.
            if (d + 1 == s.frames.size()) m->nodes[k].self_samples += s.samples;
            m->max_depth = std::max<uint16_t>(m->max_depth, uint16_t(d));
            parent = k;
        }
    }
    // Left edges: siblings one after another from the parent's left edge.
    std::vector<uint32_t> todo;
    float x = 0;
    for (uint32_t r = m->nodes.empty() ? FLAME_NODE_NONE : 0; r != FLAME_NODE_NONE; r = m->nodes[r].next_sibling) {
        m->nodes[r].x = x;
        x += float(m->nodes[r].total_samples) / float(m->total_samples);
        todo.push_back(r);
    }
    while (!todo.empty()) {
        const uint32_t k = todo.back();
        todo.pop_back();
        Flame_Node& n = m->nodes[k];
        n.width = float(n.total_samples) / float(m->total_samples);
        float cx = n.x;
        for (uint32_t c = n.first_child; c != FLAME_NODE_NONE; c = m->nodes[c].next_sibling) {
            m->nodes[c].x = cx;
            cx += float(m->nodes[c].total_samples) / float(m->total_samples);
            todo.push_back(c);
        }
    }
    for (uint32_t k = 0; k < m->nodes.size(); ++k) m->render_order.push_back(k);
    std::sort(m->render_order.begin(), m->render_order.end(), [&](uint32_t a, uint32_t b) {
        const Flame_Node &na = m->nodes[a], &nb = m->nodes[b];
        return na.depth != nb.depth ? na.depth < nb.depth : na.x < nb.x;
    });
    m->depth_ranges.assign(size_t(m->max_depth) + 1, {});
    for (uint32_t i = 0; i < m->render_order.size(); ++i) {
        Flame_Depth_Range& r = m->depth_ranges[m->nodes[m->render_order[i]].depth];
        // An equal start and end mark a row not met yet. Rows are contiguous after the sort and
        // `end` is exclusive: main, parse, eval, lex give 0-1, 1-3 and 3-4.
        if (r.start == r.end) r.start = i;
        r.end = i + 1;
    }
    return m;
}
