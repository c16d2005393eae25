/*
 * Computes the SHA-256 of many buffers, sixteen side by side in vector lanes, or one after another
 * when the jobs are few or the processor lacks the instructions. The scheduler gives each lane a
 * job, builds that job's padded tail and repeatedly runs the compression for as many blocks as the
 * lane nearest to a boundary has left. A lane that reaches its boundary goes on to its tail, or
 * stores its digest and takes the next job. All lanes share one transposed state array: starting a
 * job sets a lane's column, compression advances it and finishing reads it.
 */
#include "update_sha256_many.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// GCC 12's 512-bit shuffle intrinsics start from a deliberately undefined
// register, which its own flow analysis then reports as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace {

// One lane per 32-bit word of a 512-bit register: 512 / 32 = 16. The state layout and the 16x16
// transpose both depend on this number.
constexpr int k_lanes = 16;
constexpr size_t k_block = 64;

// Below this many buffers the lanes stand mostly idle and the library's
// one-stream code is faster.
constexpr size_t k_min_jobs_for_lanes = 4;

// The standard's round constants, one per round and the same for every lane.
constexpr uint32_t k_round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t k_initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Lets the marked functions use these instructions without building the whole file for them. They
// may run only after lanes_available() has returned true.
#define LANES_TARGET __attribute__((target("avx512f,avx512bw")))

// Rows of 16 words (one block of each lane) into columns (word j of every
// lane), in four rounds of shuffles.
LANES_TARGET inline void transpose_16x16(__m512i* r) {
    __m512i t[16], u[16];
    // Unpacking works inside each 128-bit part. Part 0 of t[0] becomes word 0 of rows 0 and 1,
    // then word 1 of rows 0 and 1; t[1] gets words 2 and 3 likewise.
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    // Joins the pairs into groups of four rows: part 0 of u[0] is now word 0 of rows 0 to 3, and
    // part 0 of u[1] is word 1 of the same rows.
    for (int i = 0; i < 16; i += 4) {
        u[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    // u[4q + m] holds, in its 128-bit part k, word 4k + m of rows 4q..4q+3.
    for (int m = 0; m < 4; ++m) {
        // 0x44 takes parts 0 and 1 of both inputs and 0xEE takes parts 2 and 3. Below, 0x88 picks
        // parts 0 and 2 and 0xDD parts 1 and 3. For m = 0, r[0] thus gathers part 0 of u[0], u[4],
        // u[8] and u[12], which is word 0 of all sixteen rows, and r[4] gathers part 1, which is
        // word 4.
        __m512i a0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
        __m512i a1 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xEE);
        __m512i b0 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
        __m512i b1 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xEE);
        r[m] = _mm512_shuffle_i32x4(a0, b0, 0x88);
        r[4 + m] = _mm512_shuffle_i32x4(a0, b0, 0xDD);
        r[8 + m] = _mm512_shuffle_i32x4(a1, b1, 0x88);
        r[12 + m] = _mm512_shuffle_i32x4(a1, b1, 0xDD);
    }
}

// The constant is a truth table over the three input bits; 0x96 is set where an odd number of them
// are 1, so one instruction does both XORs.
LANES_TARGET inline __m512i xor3(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi32(a, b, c, 0x96); }

// Advances all sixteen lanes by `blocks` blocks. The state is transposed:
// word w of lane i at state[w * 16 + i]. A lane with stride 0 reads the
// same block again; its state is scratch.
LANES_TARGET void compress_x16(uint32_t* state, const unsigned char* const* ptr, const size_t* stride,
                               size_t blocks) {
    // SHA-256 reads its words big-endian, so this mask reverses the bytes of each 32-bit word:
    // bytes 80 00 00 00 load as 0x80000000.
    const __m512i big_endian = _mm512_set_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203, 0x0c0d0e0f,
                                                0x08090a0b, 0x04050607, 0x00010203, 0x0c0d0e0f, 0x08090a0b,
                                                0x04050607, 0x00010203, 0x0c0d0e0f, 0x08090a0b, 0x04050607,
                                                0x00010203);
    __m512i s[8];
    for (int w = 0; w < 8; ++w) s[w] = _mm512_loadu_si512(state + w * k_lanes);
    const unsigned char* p[k_lanes];
    // The pointers advance in a local copy; the caller moves its own lane pointers by the same
    // number of blocks afterwards.
    for (int i = 0; i < k_lanes; ++i) p[i] = ptr[i];
    for (size_t b = 0; b < blocks; ++b) {
        __m512i w[16];
        for (int i = 0; i < k_lanes; ++i) {
            w[i] = _mm512_shuffle_epi8(_mm512_loadu_si512(p[i]), big_endian);
            p[i] += stride[i];
        }
        transpose_16x16(w);
        __m512i a = s[0], bb = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
#pragma GCC unroll 64
        for (int t = 0; t < 64; ++t) {
            if (t >= 16) {
                __m512i w15 = w[(t - 15) & 15], w2 = w[(t - 2) & 15];
                __m512i sigma0 =
                    xor3(_mm512_ror_epi32(w15, 7), _mm512_ror_epi32(w15, 18), _mm512_srli_epi32(w15, 3));
                __m512i sigma1 =
                    xor3(_mm512_ror_epi32(w2, 17), _mm512_ror_epi32(w2, 19), _mm512_srli_epi32(w2, 10));
                // The schedule is a ring of 16 words: the slot still holds word t - 16 when word t
                // replaces it. At t = 16, w[0] becomes w[0] + sigma0(w[1]) + w[9] + sigma1(w[14]).
                w[t & 15] = _mm512_add_epi32(_mm512_add_epi32(w[t & 15], sigma0),
                                             _mm512_add_epi32(w[(t - 7) & 15], sigma1));
            }
            __m512i big_sigma1 = xor3(_mm512_ror_epi32(e, 6), _mm512_ror_epi32(e, 11), _mm512_ror_epi32(e, 25));
            // Truth table 0xCA: where a bit of e is 1 the result takes f, otherwise g.
            __m512i choose = _mm512_ternarylogic_epi32(e, f, g, 0xCA);
            __m512i t1 = _mm512_add_epi32(_mm512_add_epi32(h, big_sigma1),
                                          _mm512_add_epi32(_mm512_add_epi32(choose, w[t & 15]),
                                                           _mm512_set1_epi32(static_cast<int>(k_round[t]))));
            __m512i big_sigma0 = xor3(_mm512_ror_epi32(a, 2), _mm512_ror_epi32(a, 13), _mm512_ror_epi32(a, 22));
            // Truth table 0xE8: a bit is set where at least two of the three inputs have it.
            __m512i majority = _mm512_ternarylogic_epi32(a, bb, c, 0xE8);
            // The order matters: each variable takes its neighbour's value before that neighbour
            // is overwritten, and e needs the old d.
            h = g;
            g = f;
            f = e;
            e = _mm512_add_epi32(d, t1);
            d = c;
            c = bb;
            bb = a;
            a = _mm512_add_epi32(t1, _mm512_add_epi32(big_sigma0, majority));
        }
        // The block's result is added to the state that entered it, and the sum is the input of
        // the next block.
        s[0] = _mm512_add_epi32(s[0], a);
        s[1] = _mm512_add_epi32(s[1], bb);
        s[2] = _mm512_add_epi32(s[2], c);
        s[3] = _mm512_add_epi32(s[3], d);
        s[4] = _mm512_add_epi32(s[4], e);
        s[5] = _mm512_add_epi32(s[5], f);
        s[6] = _mm512_add_epi32(s[6], g);
        s[7] = _mm512_add_epi32(s[7], h);
    }
    for (int w = 0; w < 8; ++w) _mm512_storeu_si512(state + w * k_lanes, s[w]);
}

// The work of one lane. A job passes through phase 0 and then 1, or starts in phase 1 when it is
// shorter than one block.
struct Lane {
    const unsigned char* p = nullptr;
    size_t left = 0;         // blocks still to read from p
    // Index into the caller's jobs, which also selects the job's two blocks in the pads buffer.
    size_t job = 0;
    size_t pad_blocks = 0;   // 1 or 2: the tail, the 0x80 byte and the length
    int phase = -1;          // 0 the job's whole blocks, 1 its padded tail, -1 idle
};

void hash_in_lanes(const Sha256_Job* jobs, size_t count) {
    // Longest first, so the lanes run out of work at about the same time.
    std::vector<size_t> order(count);
    // Indexes are sorted instead of jobs, so each job keeps its own digest pointer and pad
    // position.
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return jobs[x].size > jobs[y].size; });
    // Two blocks per job, zeroed because the bytes between the 0x80 mark and the length must be 0.
    // Each slot serves one job once, so it needs no clearing again.
    std::vector<unsigned char> pads(count * 2 * k_block, 0);
    // An idle lane still loads 64 bytes per block, so it needs readable memory to point at.
    alignas(64) static const unsigned char idle_block[k_block] = {};
    alignas(64) uint32_t state[8 * k_lanes];
    const unsigned char* ptr[k_lanes];
    size_t stride[k_lanes];
    Lane lanes[k_lanes];
    size_t next = 0;

    auto start = [&](int i) {
        Lane& l = lanes[i];
        if (next == count) {
            l.phase = -1;
            return;
        }
        const size_t j = order[next++];
        const Sha256_Job& job = jobs[j];
        const size_t whole = job.size / k_block, tail = job.size % k_block;
        unsigned char* pad = pads.data() + j * 2 * k_block;
        // The tail is copied because padding cannot be written into the caller's buffer. A job of
        // size 0 copies nothing and gets a pad block alone.
        if (tail) std::memcpy(pad, static_cast<const unsigned char*>(job.data) + whole * k_block, tail);
        pad[tail] = 0x80;
        // The 9 bytes are the 0x80 mark and the 8-byte length: a tail of 55 still fits one block,
        // one of 56 needs two.
        l.pad_blocks = tail + 9 <= k_block ? 1 : 2;
        const uint64_t bits = static_cast<uint64_t>(job.size) * 8;
        // Writes the length in bits big-endian, from the last byte backwards. A size of 200 is
        // 1600 bits, 0x640, so the block ends in 06 40.
        for (int k = 0; k < 8; ++k) pad[l.pad_blocks * k_block - 1 - k] = static_cast<unsigned char>(bits >> (8 * k));
        // Touches column i alone, so a lane can be restarted while the others are in the middle of
        // their jobs.
        for (int w = 0; w < 8; ++w) state[w * k_lanes + i] = k_initial[w];
        l.job = j;
        if (whole) {
            l.phase = 0;
            l.p = static_cast<const unsigned char*>(job.data);
            l.left = whole;
        } else {
            l.phase = 1;
            l.p = pad;
            l.left = l.pad_blocks;
        }
    };
    auto finish = [&](int i) {
        Sha256_Digest& out = *jobs[lanes[i].job].digest;
        for (int w = 0; w < 8; ++w) {
            const uint32_t v = state[w * k_lanes + i];
            out[4 * w] = static_cast<uint8_t>(v >> 24);
            out[4 * w + 1] = static_cast<uint8_t>(v >> 16);
            out[4 * w + 2] = static_cast<uint8_t>(v >> 8);
            out[4 * w + 3] = static_cast<uint8_t>(v);
        }
    };

    for (int i = 0; i < k_lanes; ++i) start(i);
    for (;;) {
        // The smallest remaining count sets the step, so no lane runs past its data. With 5, 3 and
        // 9 blocks left the step is 3, leaving 2, 0 and 6. SIZE_MAX remaining means every lane is
        // idle.
        size_t step = SIZE_MAX;
        for (int i = 0; i < k_lanes; ++i) {
            if (lanes[i].phase < 0) {
                ptr[i] = idle_block;
                stride[i] = 0;
                continue;
            }
            ptr[i] = lanes[i].p;
            stride[i] = k_block;
            step = std::min(step, lanes[i].left);
        }
        if (step == SIZE_MAX) break;
        compress_x16(state, ptr, stride, step);
        for (int i = 0; i < k_lanes; ++i) {
            Lane& l = lanes[i];
            if (l.phase < 0) continue;
            l.left -= step;
            if (l.left) {
                l.p += step * k_block;
            } else if (l.phase == 0) {
                // The state column is kept, as the padded tail continues the same hash.
                l.phase = 1;
                l.p = pads.data() + l.job * 2 * k_block;
                l.left = l.pad_blocks;
            } else {
                // The digest must be read out before start() resets this column for the next job.
                finish(i);
                start(i);
            }
        }
    }
}

bool lanes_available() {
    // Both features are needed: the byte shuffle belongs to avx512bw, the 32-bit operations to
    // avx512f. The answer is kept after the first call.
    static const bool on = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return on;
}

}  // namespace

// Three jobs go through sha256_of one by one and four go to the lanes if the processor has them. A
// count of 0 does nothing. Each digest is written before the call returns.
void sha256_many(const Sha256_Job* jobs, size_t count) {
    if (count < k_min_jobs_for_lanes || !lanes_available()) {
        for (size_t i = 0; i < count; ++i) *jobs[i].digest = sha256_of(jobs[i].data, jobs[i].size);
        return;
    }
    hash_in_lanes(jobs, count);
}

#pragma GCC diagnostic pop
