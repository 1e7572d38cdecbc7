// Global-memory handles as TWAIN passes them between application, source
// manager and sources. A handle names a block with a small header; any
// module of the process can lock or free a block that another one allocated,
// since the header travels with the memory.
#pragma once

#include <cstddef>
#include <cstdint>

using HGLOBAL = void*;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr uint32_t GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null when the memory cannot be had (or the size is absurd).
HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
// The block's memory, or null for a handle that is not a live block.
void* GlobalLock(HGLOBAL mem);
// Non-zero while the block stays locked by an earlier GlobalLock.
int GlobalUnlock(HGLOBAL mem);
// Null on success; the handle itself when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL mem);
// The size asked for at allocation, 0 for a handle that is not a live block.
size_t GlobalSize(HGLOBAL mem);
