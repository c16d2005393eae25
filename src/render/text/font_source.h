// What a face's texels are written from after its file bytes have left the
// cache: the file, kept open, with a keyed hash of every page taken when
// the file was read and checked whole, and each glyph's texel runs worked
// out from those checked bytes. A later read gives back only bytes equal to
// the checked ones, so a file changed on disk since cannot reach the device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "font_registry.h"

// Called by the cache with a file that just passed its check: `fd` is
// handed over (closed here when it cannot be kept).
void font_source_keep(Font_Asset asset, int fd, const uint8_t* data, size_t size);
// Closes every kept file (font shutdown).
void font_source_clear();

// The runs of a glyph in the face's curve and band textures; false when the
// face has no kept source or no such glyph.
bool font_glyph_texel_runs(Font_Asset asset, int32_t glyph, Slug_Texel_Run* curve, Slug_Texel_Run* band);

// Bytes [offset, offset + size) of the face's file as it was checked: from
// the cache while it holds the file, else read again and compared page by
// page. False (logged) when they cannot be had or differ.
bool font_read_checked(Font_Asset asset, uint64_t offset, uint64_t size, uint8_t* dst);

// The cache's side of that: copies the bytes when the cache holds the file.
bool font_cache_copy(Font_Asset asset, uint64_t offset, uint64_t size, uint8_t* dst);
