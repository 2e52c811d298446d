#pragma once

#include "hugepages.h"

#include <memory>
#include <utility>
#include <vector>

namespace mapcontrol {

// Grows without zeroing first what is about to be written anyway: a large layer's vertices are
// tens of megabytes.
template <class T> struct NoInitAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    T *allocate(size_t n)
    {
        if (n * sizeof(T) < hugepages::kFrom)
            return std::allocator<T>::allocate(n);
        return static_cast<T *>(hugepages::allocate(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n)
    {
        if (n * sizeof(T) < hugepages::kFrom)
            std::allocator<T>::deallocate(p, n);
        else
            hugepages::release(p);
    }
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using Coords = std::vector<double, NoInitAllocator<double>>; // x and y interleaved

} // namespace mapcontrol
