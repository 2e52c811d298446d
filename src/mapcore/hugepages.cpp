#include "hugepages.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace mapcontrol::hugepages {

namespace {
constexpr std::size_t kHuge = std::size_t(2) << 20;
}

void *allocate(std::size_t bytes)
{
#ifdef __linux__
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void *p = std::aligned_alloc(kHuge, rounded);
    if (!p)
        throw std::bad_alloc();
    // Advice only: without huge pages the block is one of ordinary pages.
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
#else
    void *p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
#endif
}

void release(void *p)
{
    std::free(p);
}

} // namespace mapcontrol::hugepages
