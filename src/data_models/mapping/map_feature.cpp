// The checked walk from a feature to its vertex runs: see the header.
#include "map_tile.h"

namespace mapping {

namespace {

// Reads `column[i]` when i is inside it.
bool at(const std::vector<uint32_t>& column, uint64_t i, uint64_t* out) {
    if (i >= column.size()) return false;
    *out = column[i];
    return true;
}

// State of one feature's walk. Runs gather here rather than in the caller's vector, so a failure
// halfway leaves no partial result. Each check records its message through `fail` and returns
// false, which callers pass straight up.
struct Walk {
    const Geometry_Column& c;
    std::vector<Map_Vertex_Run> runs;
    const char* error = nullptr;

    bool fail(const char* message) {
        error = message;
        return false;
    }
    bool vertices_fit(uint64_t end, const char* message) {
        // The buffer holds two values per vertex. `end` is exclusive, so with 10 values an end of
        // 5 still fits.
        return end <= c.vertices.size() / 2 ? true : fail(message);
    }
    bool run(uint64_t start, uint64_t end, bool closed, const char* reversed) {
        // Equal bounds pass and give an empty run. With start no greater than end, checking `end`
        // against the buffer covers both.
        if (start > end) return fail(reversed);
        if (!vertices_fit(end, "topology: vertex range exceeds vertex buffer")) return false;
        runs.push_back({start, end, closed});
        return true;
    }
    // The feature's part range [p0, p1) from geometry_offsets.
    bool parts_of(uint64_t f, uint64_t* p0, uint64_t* p1) {
        // Entry f + 1 closes the range that entry f opens, so a column needs one entry more than
        // it has ranges.
        if (f + 1 >= c.geometry_offsets.size()) return fail("feature index out of range for geometry_offsets");
        *p0 = c.geometry_offsets[f];
        *p1 = c.geometry_offsets[f + 1];
        if (*p0 > *p1) return fail("topology: start > end in geometry\u2192part\u2192vertex");
        // Callers read part_offsets up to index p1 itself, so p1 must lie inside the column. An
        // empty range reads nothing and is let through.
        if (*p1 >= c.part_offsets.size() && *p1 > *p0) return fail("sub-geometry range exceeds part_offsets");
        return true;
    }
    // Rings [r0, r1) of a part range, each a closed run.
    bool rings(uint64_t r0, uint64_t r1) {
        if (r0 > r1) return fail("topology: start > end in part\u2192ring\u2192vertex");
        // The loop reads ring_offsets[k + 1], which reaches index r1; an empty range needs no such
        // entry.
        if (r1 > r0 && r1 >= c.ring_offsets.size()) return fail("ring range exceeds ring_offsets");
        for (uint64_t k = r0; k < r1; ++k)
            if (!run(c.ring_offsets[k], c.ring_offsets[k + 1], true, "topology: start > end in part\u2192ring\u2192vertex"))
                return false;
        return true;
    }

    bool points(uint64_t f) {
        // Which columns are present decides how many levels of offsets lie between the feature and
        // its vertices. With none, point f is vertex f, the range [f, f + 1).
        const bool g = !c.geometry_offsets.empty(), p = !c.part_offsets.empty(), r = !c.ring_offsets.empty();
        uint64_t start = f, end = f + 1, a = 0, b = 0;
        if (g && p && r) {
            if (!at(c.geometry_offsets, f + 1, &b)) return fail("feature index out of range for geometry_offsets");
            // In range because entry f + 1 was just read.
            a = c.geometry_offsets[f];
            uint64_t r0 = 0, r1 = 0;
            // Both ends of the range are followed down each level, giving one run for the whole
            // feature. With geometry {0,2}, parts {0,1,3} and rings {0,4,5,9}, feature 0 goes from
            // [0,2) to [0,3) to vertices [0,9).
            if (!at(c.part_offsets, a, &r0) || !at(c.part_offsets, b, &r1))
                return fail("sub-geometry range exceeds part_offsets");
            if (!at(c.ring_offsets, r0, &start) || !at(c.ring_offsets, r1, &end))
                return fail("ring range exceeds ring_offsets");
            // The order is tested after the lookups, which are each bounds-checked, so reversed
            // offsets cannot cause a read outside a column.
            if (a > b || r0 > r1 || start > end) return fail("topology: start > end in geometry\u2192part\u2192ring\u2192vertex");
        } else if (g && p) {
            if (!at(c.geometry_offsets, f + 1, &b)) return fail("feature index out of range for geometry_offsets");
            a = c.geometry_offsets[f];
            if (!at(c.part_offsets, a, &start) || !at(c.part_offsets, b, &end))
                return fail("sub-geometry range exceeds part_offsets");
            if (a > b || start > end) return fail("topology: start > end in geometry\u2192part\u2192vertex");
        } else if (p && r) {
            if (!at(c.part_offsets, f + 1, &b)) return fail("feature index out of range for part_offsets");
            a = c.part_offsets[f];
            if (!at(c.ring_offsets, a, &start) || !at(c.ring_offsets, b, &end))
                return fail("ring range exceeds ring_offsets");
            if (a > b || start > end) return fail("topology: start > end in part\u2192ring\u2192vertex");
        } else if (p) {
            if (!at(c.part_offsets, f + 1, &end)) return fail("feature index out of range for part_offsets");
            start = c.part_offsets[f];
            if (start > end) return fail("topology: start > end in part_offsets");
        }
        if (!vertices_fit(end, "topology: vertex range exceeds vertex buffer (point layer)")) return false;
        runs.push_back({start, end, false});
        return true;
    }
};

}  // namespace

bool map_feature_runs(const Geometry_Column& c, uint64_t f, std::vector<Map_Vertex_Run>* out,
                      const char** diagnostic) {
    // `ok` starts false, so a branch that only sets `error` counts as a failure.
    Walk w{c, {}, nullptr};
    bool ok = false;
    if (f >= c.types.size()) {
        w.error = "feature index out of range for geometry_offsets";
    } else {
        switch (c.types[f]) {
        case Geometry_Type::Point:
        case Geometry_Type::Multi_Point: ok = w.points(f); break;
        case Geometry_Type::Line_String: {
            uint64_t end = 0;
            if (c.part_offsets.empty()) w.error = "missing offsets";
            else if (!at(c.part_offsets, f + 1, &end)) w.error = "feature index out of range for part_offsets";
            else ok = w.run(c.part_offsets[f], end, false, "topology: start > end in part_offsets");
            break;
        }
        case Geometry_Type::Multi_Line_String: {
            uint64_t p0 = 0, p1 = 0;
            if (c.geometry_offsets.empty() || c.part_offsets.empty()) {
                w.error = "missing offsets";
                break;
            }
            ok = w.parts_of(f, &p0, &p1);
            // `ok` in the condition skips the loop when the part range was refused and stops it at
            // the first bad run.
            for (uint64_t k = p0; ok && k < p1; ++k)
                ok = w.run(c.part_offsets[k], c.part_offsets[k + 1], false, "topology: start > end in part_offsets");
            break;
        }
        case Geometry_Type::Polygon: {
            uint64_t r1 = 0;
            if (c.part_offsets.empty() || c.ring_offsets.empty()) w.error = "missing offsets";
            else if (!at(c.part_offsets, f + 1, &r1)) w.error = "feature index out of range for part_offsets";
            else ok = w.rings(c.part_offsets[f], r1);
            break;
        }
        case Geometry_Type::Multi_Polygon: {
            uint64_t p0 = 0, p1 = 0;
            if (c.geometry_offsets.empty() || c.part_offsets.empty() || c.ring_offsets.empty()) {
                w.error = "missing offsets";
                break;
            }
            ok = w.parts_of(f, &p0, &p1);
            // One level deeper than a polygon: each part is a polygon with its own ring range, and
            // the rings of all parts end up in one flat list, without a mark where a part begins.
            for (uint64_t k = p0; ok && k < p1; ++k) ok = w.rings(c.part_offsets[k], c.part_offsets[k + 1]);
            break;
        }
        default: w.error = "unknown geometry type"; break;
        }
    }
    // The diagnostic pointer is optional. Messages are string literals, so the caller need not
    // free or copy them; success resets it to null.
    if (diagnostic) *diagnostic = ok ? nullptr : w.error;
    if (!ok) return false;
    // Appends, so runs already in `out` from earlier features stay, and a failed feature leaves
    // `out` unchanged.
    out->insert(out->end(), w.runs.begin(), w.runs.end());
    return true;
}

}  // namespace mapping
