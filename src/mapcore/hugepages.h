#pragma once

#include <cstddef>

// Blocks from kFrom bytes on are asked for in huge pages where the system has them: a large
// layer's vertices then cost a page fault per 2 MB first written instead of one per 4 kB.
namespace mapcontrol::hugepages {

constexpr std::size_t kFrom = std::size_t(8) << 20;

// Throws std::bad_alloc like operator new; release() takes what allocate() gave.
void *allocate(std::size_t bytes);
void release(void *p);

} // namespace mapcontrol::hugepages
