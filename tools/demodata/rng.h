/*
 * Provides deterministic pseudo-random numbers and coordinate-hashed noise without any library
 * generator. Rng advances a 64-bit state by a fixed step and mixes it; uniform, below and normal
 * all derive from next, so each call consumes draws in a fixed order. hash3 and hashUnit give
 * stateless values per integer pair and seed; gnoise interpolates gradients from them, and fbm
 * sums octaves of gnoise.
 */
#pragma once

#include <cmath>
#include <cstdint>

// Our own generator and noise, so that every run and every platform gives the same bytes.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_s(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits are scaled into [0, 1); 1 is never returned.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    // n must be positive; zero would divide by zero.
    int below(int n) { return int(next() % uint64_t(n)); }
    double normal()
    {
        // Box–Muller from two draws, yielding one value. Adding 1e-12 keeps the logarithm finite
        // when uniform returns 0.
        double u = uniform() + 1e-12, v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    uint64_t m_s;
};

inline uint64_t hash3(int64_t a, int64_t b, uint64_t seed)
{
    // The result depends only on its arguments, so noise is the same whatever order the cells are
    // visited in.
    uint64_t h = seed * 0x9E3779B97F4A7C15ull ^ uint64_t(a) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(b) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
}

inline double hashUnit(int64_t a, int64_t b, uint64_t seed)
{
    return double(hash3(a, b, seed) >> 11) / 9007199254740992.0;
}

// Gradient noise in about [-1, 1].
inline double gnoise(double x, double y, uint64_t seed)
{
    auto fl = [](double v) { return int64_t(std::floor(v)); };
    int64_t ix = fl(x), iy = fl(y);
    double fx = x - double(ix), fy = y - double(iy);
    auto grad = [&](int64_t i, int64_t j, double dx, double dy) {
        double a = hashUnit(i, j, seed) * 6.283185307179586;
        return std::cos(a) * dx + std::sin(a) * dy;
    };
    // 6t⁵ − 15t⁴ + 10t³ has zero slope at 0 and 1, so the noise is smooth across lattice lines.
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    double u = fade(fx), v = fade(fy);
    double n00 = grad(ix, iy, fx, fy), n10 = grad(ix + 1, iy, fx - 1, fy);
    double n01 = grad(ix, iy + 1, fx, fy - 1), n11 = grad(ix + 1, iy + 1, fx - 1, fy - 1);
    double a = n00 + u * (n10 - n00), b = n01 + u * (n11 - n01);
    return 1.41421356 * (a + v * (b - a));
}

// Fractal sum of gradient noise; x, y in units of the largest feature.
inline double fbm(double x, double y, int octaves, uint64_t seed, double gain = 0.5)
{
    // octaves must be at least 1, or the sum is 0/0. Each octave gets its own seed offset and 2.03
    // times the frequency. With gain 0.5 and 3 octaves, norm is 1.75.
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * gnoise(x, y, seed + uint64_t(o) * 1013);
        norm += amp;
        amp *= gain;
        x *= 2.03;
        y *= 2.03;
    }
    return sum / norm;
}
