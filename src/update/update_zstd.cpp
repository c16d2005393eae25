#include "update_zstd.h"

#include <zstd.h>

Zstd_Result zstd_decompress_capped(const void* input, size_t size, uint64_t max_output, std::string* out) {
    out->clear();
    if (size == 0) return Zstd_Result::Ok;
    unsigned long long recorded = ZSTD_getFrameContentSize(input, size);
    if (recorded == ZSTD_CONTENTSIZE_ERROR) return Zstd_Result::Not_Zstd;
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    if (!dctx) return Zstd_Result::Corrupt;
    // The recorded size is only a hint for the first allocation.
    size_t capacity = 1 << 20;
    if (recorded != ZSTD_CONTENTSIZE_UNKNOWN && recorded < max_output && recorded + 1 > capacity)
        capacity = static_cast<size_t>(recorded) + 1;
    if (capacity > max_output) capacity = static_cast<size_t>(max_output) + 1;
    std::string buf;
    buf.resize(capacity);
    ZSTD_inBuffer in{input, size, 0};
    size_t produced = 0;
    Zstd_Result result = Zstd_Result::Ok;
    for (;;) {
        if (produced == buf.size()) {
            if (produced > max_output) {
                result = Zstd_Result::Too_Large;
                break;
            }
            size_t grow = buf.size() * 2;
            if (grow > max_output + 1) grow = static_cast<size_t>(max_output) + 1;
            buf.resize(grow);
        }
        ZSTD_outBuffer o{buf.data() + produced, buf.size() - produced, 0};
        size_t ret = ZSTD_decompressStream(dctx, &o, &in);
        if (ZSTD_isError(ret)) {
            result = Zstd_Result::Corrupt;
            break;
        }
        produced += o.pos;
        if (produced > max_output) {
            result = Zstd_Result::Too_Large;
            break;
        }
        if (in.pos == in.size) {
            if (ret == 0) break;  // every frame complete
            if (o.pos < o.size) {
                result = Zstd_Result::Corrupt;  // the input ends inside a frame
                break;
            }
        }
    }
    ZSTD_freeDCtx(dctx);
    if (result != Zstd_Result::Ok) return result;
    buf.resize(produced);
    *out = std::move(buf);
    return Zstd_Result::Ok;
}
