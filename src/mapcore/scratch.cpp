/*
 * Keeps one Buffers per thread through thread_local. trim and heldBytes reach every buffer only
 * through forEach, so a buffer missing from forEach is neither trimmed nor counted.
 */
#include "scratch.h"

namespace mapcontrol::scratch {

namespace {

template <class V> std::size_t bytesOf(const V &v)
{
    // Counts capacity, the memory actually held, rather than size.
    return v.capacity() * sizeof(typename V::value_type);
}

template <class V> void trimOne(V &v)
{
    // Swapping with an empty vector frees the allocation, which clear() would keep.
    if (bytesOf(v) > kCapBytes)
        V().swap(v);
}

template <class F> void forEach(Buffers &b, F f)
{
    f(b.cells);
    f(b.rowFirst);
    f(b.rowLast);
    for (auto &p : b.points)
        f(p);
    f(b.markers);
    f(b.runs);
    f(b.columns);
    f(b.rows);
    f(b.bytes);
    f(b.mask);
    f(b.values);
    f(b.line);
}

} // namespace

Buffers &buffers()
{
    thread_local Buffers b;
    return b;
}

void trim()
{
    forEach(buffers(), [](auto &v) { trimOne(v); });
}

std::size_t heldBytes()
{
    std::size_t n = 0;
    forEach(buffers(), [&n](const auto &v) { n += bytesOf(v); });
    return n;
}

} // namespace mapcontrol::scratch
