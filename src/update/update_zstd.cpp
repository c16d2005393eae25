/*
 * Decompresses zstd input through one reused window and hands each piece to the consumer, testing
 * the running total first so that the consumer never gets more than max_output bytes.
 */
#include "update_zstd.h"

#include <vector>
#include <zstd.h>

Zstd_Result zstd_decompress_stream(const void* input, size_t size, uint64_t max_output, Zstd_Consume consume,
                                   void* user) {
    if (size == 0) return Zstd_Result::Ok;
    if (ZSTD_getFrameContentSize(input, size) == ZSTD_CONTENTSIZE_ERROR) return Zstd_Result::Not_Zstd;
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    if (!dctx) return Zstd_Result::Corrupt;
    // Small enough to stay in cache while the consumer hashes and writes it.
    std::vector<char> window(ZSTD_DStreamOutSize() * 2);
    ZSTD_inBuffer in{input, size, 0};
    uint64_t produced = 0;
    Zstd_Result result = Zstd_Result::Ok;
    for (;;) {
        ZSTD_outBuffer out{window.data(), window.size(), 0};
        size_t ret = ZSTD_decompressStream(dctx, &out, &in);
        if (ZSTD_isError(ret)) {
            result = Zstd_Result::Corrupt;
            break;
        }
        produced += out.pos;
        if (produced > max_output) {
            result = Zstd_Result::Too_Large;
            break;
        }
        if (out.pos > 0 && !consume(user, window.data(), out.pos)) {
            result = Zstd_Result::Stopped;
            break;
        }
        // Used-up input is not yet the end: a completely filled window can mean that the decoder
        // still holds output, so the loop goes round again. A window with room left and a nonzero
        // ret means the decoder wants input that is not there.
        if (in.pos == in.size) {
            if (ret == 0) break;  // every frame complete
            if (out.pos < out.size) {
                result = Zstd_Result::Corrupt;  // the input ends inside a frame
                break;
            }
        }
    }
    ZSTD_freeDCtx(dctx);
    return result;
}
