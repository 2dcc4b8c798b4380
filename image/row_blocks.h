// Streamed passes: a chain of per-pixel steps run block of rows by block of rows, so that what
// one step writes is still in cache when the next reads it and no whole-image temporary is
// made for values read once. Every step keeps its own routine; a pass only calls them per
// block. The blocks are the 10-row sub-strips of the strip geometry, shared out over all the
// threads (not one per strip), and since every step of a pass is per pixel the cut never
// changes a bit.
#pragma once

#include <cstdint>
#include <vector>

#include "image/strip_geometry.h"
#include "platform/prims/parallel.h"

struct RowBlock {
  int32_t firstRow;
  int32_t rows;
};

// The blocks of a pass over an image `height` rows high and `width` wide, top to bottom: the
// sub-strips of every strip, or one block of the whole image when it is too small to share
// out (a region costs more than it saves there, and the routines inside then fork their own).
std::vector<RowBlock> PassBlocks(int32_t width, int32_t height);

// The threads a pass over `blocks` may use: 1 for a single block, otherwise as many as the
// runtime offers the calling thread, at most one per block.
int32_t PassThreads(const std::vector<RowBlock>& blocks);

// The most rows a block of `blocks` has: the height of per-thread scratch planes.
int32_t MaxBlockRows(const std::vector<RowBlock>& blocks);

// body(block, thread) for every block, on the threads of one region; thread < threads. Each
// thread takes the next block not yet taken, so that a thread the system holds back (other
// work on the machine) delays the pass by one block, not by a share of the image. With one
// thread the body runs on the calling thread outside any region. A worker's exception reaches
// the caller after every thread has ended.
template <class Body>
void ForEachRowBlock(const std::vector<RowBlock>& blocks, int32_t threads, Body&& body) {
  kx::ParallelForClaimed(int64_t(blocks.size()), threads,
                         [&](int64_t i, int thread) { body(blocks[size_t(i)], int32_t(thread)); });
}
