/*
 * Builds, fills, reads and releases Arrow arrays whose bookkeeping sits in a tagged private
 * record. array_init comes first, then array_allocate_buffers, then array_reserve_slot for each
 * buffer. Each block is known twice: the registered buffer holds its length and capacity, while
 * the public slot holds only the pointer that consumers of the C interface see. Releasing clears
 * the release pointer, which marks the array as dead, and leaves the array record itself for
 * array_free or the parent.
 */
#include "arrow_array.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by the Arrow_Type value, so the order must match the enum: INT32 is 8 and so is its
// position here.
const char* const k_type_names[] = {
    "UNINITIALIZED", "NA", "BOOL", "UINT8", "INT8", "UINT16", "INT16", "UINT32", "INT32", "UINT64",
    "INT64", "HALF_FLOAT", "FLOAT", "DOUBLE", "STRING", "BINARY", "FIXED_SIZE_BINARY", "DATE32",
    "DATE64", "TIMESTAMP", "TIME32", "TIME64", "INTERVAL_MONTHS", "INTERVAL_DAY_TIME", "DECIMAL128",
    "DECIMAL256", "LIST", "STRUCT", "SPARSE_UNION", "DENSE_UNION", "DICTIONARY", "MAP", "EXTENSION",
    "FIXED_SIZE_LIST", "DURATION", "LARGE_STRING", "LARGE_BINARY", "LARGE_LIST",
    "INTERVAL_MONTH_DAY_NANO", "RUN_END_ENCODED",
};

Arrow_Array_Private* own_private(const Arrow_Array* array) {
    // The release pointer is compared before private_data is read, since another producer's
    // private data may have any layout. A released array fails here as well, its release being
    // null.
    if (!array || array->release != array_release_callback || !array->private_data) return nullptr;
    auto* priv = static_cast<Arrow_Array_Private*>(array->private_data);
    if (priv->tag != ARROW_PRIVATE_TAG) return nullptr;
    return priv;
}

}  // namespace

const char* arrow_type_name(Arrow_Type type) {
    auto index = static_cast<size_t>(type);
    if (index < sizeof k_type_names / sizeof k_type_names[0]) return k_type_names[index];
    // One buffer per thread: the next unknown value on the same thread overwrites the text
    // returned earlier.
    static thread_local char text[40];
    std::snprintf(text, sizeof text, "%%!(BAD ENUM VALUE=%u)", static_cast<unsigned>(index));
    return text;
}

bool array_is_own(const Arrow_Array* array) { return own_private(array) != nullptr; }

Arrow_Array* array_init(int64_t length, Arrow_Allocator allocator) {
    auto* array = static_cast<Arrow_Array*>(arrow_alloc(allocator, sizeof(Arrow_Array)));
    if (!array) return nullptr;
    auto* priv = static_cast<Arrow_Array_Private*>(arrow_alloc(allocator, sizeof(Arrow_Array_Private)));
    if (!priv) {
        arrow_free(allocator, array);
        return nullptr;
    }
    priv->tag = ARROW_PRIVATE_TAG;
    // Kept by value so that growing and releasing need no allocator from the caller.
    priv->allocator = allocator;
    *array = Arrow_Array{};
    array->length = length;
    array->release = array_release_callback;
    array->private_data = priv;
    return array;
}

void array_allocate_buffers(Arrow_Array* array, int64_t n) {
    Arrow_Array_Private* priv = own_private(array);
    if (!priv || n < 0) return;
    if (n == 0) return;
    auto* table = static_cast<const void**>(arrow_alloc(priv->allocator, n * int64_t(sizeof(void*))));
    if (!table) return;
    // Stored before the second allocation, so that if that one fails, release still frees the
    // table. The registered count then stays 0 and array_registered_buffer returns null.
    array->buffers = table;
    array->n_buffers = n;
    auto* registered = static_cast<Arrow_Buffer*>(arrow_alloc(priv->allocator, n * int64_t(sizeof(Arrow_Buffer))));
    if (!registered) return;
    for (int64_t i = 0; i < n; i++) registered[i] = Arrow_Buffer{nullptr, 0, 0, priv->allocator};
    priv->buffers = registered;
    priv->n_buffers = n;
}

void buffer_reserve(Arrow_Buffer* buffer, int64_t size) {
    if (!buffer || size <= 0 || buffer->capacity >= size) return;
    // The old block stays live until the copy is done, so a capped allocator must have room for
    // both: growing from 16 to 64 bytes briefly needs 80.
    void* block = arrow_alloc(buffer->allocator, size);
    if (!block) return;
    if (buffer->data && buffer->length > 0) std::memcpy(block, buffer->data, static_cast<size_t>(buffer->length));
    // Non-null data with capacity 0 is memory the buffer does not own; it is copied from but not
    // freed. buffer_free keeps the same rule.
    if (buffer->data && buffer->capacity > 0) arrow_free(buffer->allocator, buffer->data);
    buffer->data = block;
    buffer->capacity = size;
}

void buffer_free(Arrow_Buffer* buffer) {
    if (!buffer) return;
    if (buffer->data && buffer->capacity > 0) arrow_free(buffer->allocator, buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
    buffer->capacity = 0;
}

Arrow_Buffer* array_registered_buffer(Arrow_Array* array, int64_t i) {
    Arrow_Array_Private* priv = own_private(array);
    if (!priv || i < 0 || i >= priv->n_buffers || !priv->buffers) return nullptr;
    return &priv->buffers[i];
}

bool array_reserve_slot(Arrow_Array* array, int64_t i, int64_t size) {
    Arrow_Buffer* buffer = array_registered_buffer(array, i);
    if (!buffer || i >= array->n_buffers || size < 0) return false;
    buffer_reserve(buffer, size);
    // buffer_reserve reports nothing, so capacity is the only sign of failure. A smaller size
    // keeps the existing block and just lowers the length.
    if (buffer->capacity < size) return false;
    buffer->length = size;
    // Growing may have replaced the block, so the public slot has to be refreshed or it would
    // point at freed memory.
    array->buffers[i] = buffer->data;
    return true;
}

Arrow_Bytes array_get_buffer(const Arrow_Array* array, int64_t i) {
    if (!array || i < 0 || i >= array->n_buffers || !array->buffers || !array->buffers[i]) return {};
    Arrow_Array_Private* priv = own_private(array);
    if (!priv || i >= priv->n_buffers || !priv->buffers) return {};
    // The length comes from the registered buffer because the public slots carry no sizes.
    const Arrow_Buffer& buffer = priv->buffers[i];
    if (!buffer.data || buffer.length == 0) return {};
    return Arrow_Bytes{static_cast<const uint8_t*>(buffer.data), buffer.length};
}

void array_release(Arrow_Array* array) {
    if (!array || !array->release) return;
    if (array->children) {
        for (int64_t i = 0; i < array->n_children; i++) {
            Arrow_Array* child = array->children[i];
            // Each child goes through its own callback, as it may come from another producer. This
            // frees its contents; its record is freed further down.
            if (child && child->release) child->release(child);
        }
    }
    if (array->dictionary && array->dictionary->release) array->dictionary->release(array->dictionary);
    if (array->private_data) {
        auto* priv = static_cast<Arrow_Array_Private*>(array->private_data);
        Arrow_Allocator allocator = priv->allocator;
        for (int64_t i = 0; i < priv->n_buffers; i++) buffer_free(&priv->buffers[i]);
        arrow_free(allocator, priv->buffers);
        arrow_free(allocator, array->buffers);
        if (array->children) {
            // Child records, like the dictionary record, go back to this array's allocator, so
            // they must have been allocated from it. The pointer table is freed after the loop
            // that reads it.
            for (int64_t i = 0; i < array->n_children; i++) arrow_free(allocator, array->children[i]);
        }
        arrow_free(allocator, array->children);
        arrow_free(allocator, array->dictionary);
        arrow_free(allocator, priv);
        array->buffers = nullptr;
        array->children = nullptr;
        array->dictionary = nullptr;
        array->private_data = nullptr;
    }
    // Makes a second release a no-op and tells a parent to skip this child.
    array->release = nullptr;
}

// Its address also serves as the ownership mark that own_private compares against.
extern "C" void array_release_callback(Arrow_Array* array) { array_release(array); }

void array_free(Arrow_Array* array, Arrow_Allocator allocator) {
    if (!array) return;
    array_release(array);
    arrow_free(allocator, array);
}
