// Splitting of cell and face ranges over the OpenMP threads, and the atomic
// helpers of the parallel sweeps.
//
// A range first..last is cut into F 206 chunks of (last - first + 1) / F 206
// elements, the last chunk running to the end of the range. Chunks are dealt
// out explicitly (not by an OpenMP schedule): with q = chunks / threads and
// r = chunks % threads, thread t gets q + 1 contiguous chunks when t < r, else q.
// The result is a contiguous sub-range per thread. No allocation, no locks.
#pragma once

#include <omp.h>

struct IndexRange {
    int first;
    int last;  // inclusive; the range is empty when last < first
    bool empty() const { return last < first; }
};

// Chunk c (0-based) of `chunks` over first..last.
inline IndexRange chunkOf(int first, int last, int chunks, int c) {
    if (chunks < 1) chunks = 1;
    const long count = static_cast<long>(last) - first + 1;
    if (count <= 0) return {first, first - 1};
    const long size = count / chunks;
    const long lo = first + c * size;
    const long hi = (c == chunks - 1) ? last : lo + size - 1;
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

// The contiguous part of first..last that thread t of `threads` works on.
inline IndexRange threadRange(int first, int last, int chunks, int t, int threads) {
    if (chunks < 1) chunks = 1;
    if (threads < 1) threads = 1;
    const long count = static_cast<long>(last) - first + 1;
    if (count <= 0) return {first, first - 1};
    const int q = chunks / threads;
    const int r = chunks % threads;
    const int firstChunk = t * q + (t < r ? t : r);
    const int nChunks = q + (t < r ? 1 : 0);
    if (nChunks == 0) return {first, first - 1};
    const IndexRange a = chunkOf(first, last, chunks, firstChunk);
    const IndexRange b = chunkOf(first, last, chunks, firstChunk + nChunks - 1);
    return {a.first, b.last};
}

// The part of first..last for thread t of `threads` when the range is cut
// straight into one contiguous part per thread: the first (count % threads)
// parts are one element longer (threadRange gives its remainder to the last).
inline IndexRange balancedRange(int first, int last, int t, int threads) {
    if (threads < 1) threads = 1;
    const long count = static_cast<long>(last) - first + 1;
    if (count <= 0 || t < 0 || t >= threads) return {first, first - 1};
    const long base = count / threads, extra = count % threads;
    const long lo = first + t * base + (t < extra ? t : extra);
    const long hi = lo + base + (t < extra ? 1 : 0) - 1;
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

// The part of first..last for the calling OpenMP thread.
inline IndexRange myThreadRange(int first, int last, int chunks) {
    return threadRange(first, last, chunks, omp_get_thread_num(), omp_get_num_threads());
}

// Adds v to the shared sum by a compare-and-swap loop.
inline void atomicAddDouble(double* sum, double v) {
    double expected;
    __atomic_load(sum, &expected, __ATOMIC_RELAXED);
    double desired = expected + v;
    while (!__atomic_compare_exchange(sum, &expected, &desired, true, __ATOMIC_RELAXED,
                                      __ATOMIC_RELAXED)) {
        desired = expected + v;
    }
}

// Relaxed loads and stores of single doubles in plain arrays, for sweeps in
// which threads read cells that other threads write.
inline double loadRelaxed(const double* p) {
    double v;
    __atomic_load(p, &v, __ATOMIC_RELAXED);
    return v;
}
inline void storeRelaxed(double* p, double v) { __atomic_store(p, &v, __ATOMIC_RELAXED); }
