/*
 * Solves one equation over a cell range by repeated point or column sweeps, threaded with OpenMP
 * or serial. solveEquationParallel picks the variant and the stencil; runVariant then prepares Cf2
 * and the chunk ends before it starts the passes. Cf holds the solution on entry and exit, while
 * Cf2 is shared scratch that every variant but 28 uses. Passes that read Cf2 need it current
 * outside the range too, so the order is ends, syncOutsideRange, then sweeps.
 */
#include "core/linsolve/parallel_solvers.h"

#include "core/linsolve/equation_context.h"
#include "core/linsolve/pass_kernels.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <omp.h>

using namespace linsolve;

namespace linsolve {

int* chunkEndTable(int row, int& capacity) {
    // Used only when the case arrays were not made by the allocation table
    // (benchmarks install their own arrays).
    static int spare[4][33];
    // The distance between two row pointers is taken as the row length. One entry goes to ends[0],
    // so a row of 33 ints holds 32 chunks.
    if (ChunkEndTables) {
        capacity = static_cast<int>(ChunkEndTables[1] - ChunkEndTables[0]) - 1;
        return ChunkEndTables[row];
    }
    capacity = 32;
    return spare[row];
}

}  // namespace linsolve

namespace {

// The end moved up to the top cell of its column, at most nk cells and never
// past `last`.
int toColumnTop(int end, int last) {
    // The test against `last` comes before the Ccellt lookup, so the walk stops at the range end
    // even inside a column. With a column of cells 5..9, an end of 6 moves to 9.
    for (int step = 0; step < nk && end >= 0 && end < last && Ccellt[end] > 0; ++step) ++end;
    return end;
}

// Ends kept inside first - 1 .. last and non-decreasing, so that every cell
// of the range lies in exactly one chunk.
void closeEnds(int first, int last, int count, int* ends) {
    ends[0] = first - 1;
    ends[count] = last;
    // The running maximum turns an end that was overtaken into an empty chunk instead of a
    // negative one, which runPass skips because hi < lo.
    for (int k = 1; k <= count; ++k) ends[k] = std::max(ends[k - 1], std::min(ends[k], last));
}

// --- serial fallback ---

template <Stencil S>
void fallbackJacobiPair(const StencilArrays& k, int first, int last) {
    double* const f = Cf;
    double* const f2 = Cf2;
    const double* const src = Csource;
    const double* const inv = CinvCap;
    // Each half reads only f and writes only f2, so the walk direction does not change the result.
    // Copying back just the range leaves the cells outside it untouched.
    for (int c = first; c <= last; ++c) f2[c] = pointNumerator<S, PlainAccess>(k, f, c, src[c]) * inv[c];
    std::copy(f2 + first, f2 + last + 1, f + first);
    for (int c = last; c >= first; --c) f2[c] = pointNumerator<S, PlainAccess>(k, f, c, src[c]) * inv[c];
    std::copy(f2 + first, f2 + last + 1, f + first);
}

template <Stencil S>
void fallbackGaussSeidelPair(const StencilArrays& k, int first, int last) {
    double* const f = Cf;
    const double* const src = Csource;
    const double* const inv = CinvCap;
    for (int c = first; c <= last; ++c) f[c] = pointNumerator<S, PlainAccess>(k, f, c, src[c]) * inv[c];
    for (int c = last; c >= first; --c) f[c] = pointNumerator<S, PlainAccess>(k, f, c, src[c]) * inv[c];
}

template <Stencil S>
void fallbackJacobiPairs(int first, int last, int pairs) {
    const StencilArrays k = currentStencil();
    for (int i = 0; i < pairs; ++i) fallbackJacobiPair<S>(k, first, last);
}

void serialFallback(int first, int last, int sweeps) {
    const int f137 = Fint(137);
    if (f137 < 0) return;
    // The reciprocals are refreshed on each call because the fallback sweeps multiply by CinvCap
    // instead of dividing; Cap must be non-zero over the whole range.
    for (int c = first; c <= last; ++c) CinvCap[c] = 1.0 / Cap[c];
    const Stencil s = equationStencil(true);
    if (f137 > 0) {
        // The list form makes one Jacobi pair whatever the sweep count.
        switch (s) {
        case Stencil::Six: fallbackJacobiPairs<Stencil::Six>(first, last, 1); break;
        case Stencil::Twelve: fallbackJacobiPairs<Stencil::Twelve>(first, last, 1); break;
        case Stencil::List: fallbackJacobiPairs<Stencil::List>(first, last, 1); break;
        case Stencil::ListSecond: fallbackJacobiPairs<Stencil::ListSecond>(first, last, 1); break;
        }
        return;
    }
    if (s == Stencil::Twelve) {
        fallbackJacobiPairs<Stencil::Twelve>(first, last, sweeps);
    } else {
        const StencilArrays k = currentStencil();
        for (int i = 0; i < sweeps; ++i) fallbackGaussSeidelPair<Stencil::Six>(k, first, last);
    }
}

// --- the threaded variants ---

template <PassStencil S>
void jacobiOneRegion(const PassCoeffs& k, int first, int last, int sweeps) {
#pragma omp parallel
    {
        // passOnCellBlock shares out the work by thread number and has no implied barrier. Without
        // the explicit ones a thread could read neighbours from Cf2 that another thread has not
        // yet written.
        const int t = omp_get_thread_num(), threads = omp_get_num_threads();
        for (int s = 0; s < sweeps; ++s) {
            passOnCellBlock<S, PlainAccess>(PassKind::JacobiToCf2, k, first, last, t, threads);
#pragma omp barrier
            passOnCellBlock<S, PlainAccess>(PassKind::JacobiToCf, k, first, last, t, threads);
#pragma omp barrier
        }
    }
}

template <PassStencil S>
void gaussSeidelOneRegion(const PassCoeffs& k, int first, int last, int sweeps) {
#pragma omp parallel
    {
        const int t = omp_get_thread_num(), threads = omp_get_num_threads();
        for (int s = 0; s < sweeps; ++s) {
            // The descending pass mirrors the blocks: with 10 cells on 4 threads, thread 0 updates
            // the lowest three cells here and the highest three below. The barrier keeps two
            // threads from updating the same cell in different passes.
            passOnCellBlock<S, RelaxedAccess>(PassKind::InPlaceUp, k, first, last, t, threads);
#pragma omp barrier
            passOnCellBlock<S, RelaxedAccess>(PassKind::InPlaceDown, k, first, last, t, threads);
#pragma omp barrier
        }
    }
}

template <PassStencil S>
void columnChunkSweeps(const PassCoeffs& k, const int* ends, int chunks, bool downReversed, int sweeps) {
    // Each chunkRegion ends with an implicit barrier, so ColumnDown finds Cf2 complete. Whole
    // columns stay in one chunk, so the vertical neighbour just updated belongs to the same thread
    // and plain access is enough.
    chunkRegion<S, PlainAccess>(PassKind::Copy, k, ends, chunks, false);
    for (int s = 0; s < sweeps; ++s) {
        chunkRegion<S, PlainAccess>(PassKind::ColumnUp, k, ends, chunks, false);
        chunkRegion<S, PlainAccess>(PassKind::ColumnDown, k, ends, chunks, downReversed);
    }
}

template <PassStencil S>
void runVariant(int variant, int first, int last, int sweeps) {
    const PassCoeffs k = sharedCoeffs();
    switch (variant) {
    case 27:
        if (sweeps <= 0) return;
        syncOutsideRange(first, last);
        jacobiOneRegion<S>(k, first, last, sweeps);
        return;
    case 28:
        if (sweeps <= 0) return;
        gaussSeidelOneRegion<S>(k, first, last, sweeps);
        return;
    case 29:
        if constexpr (S == PassStencil::Six) Cf2[0] = 0.0;
        if (sweeps <= 0) return;
        syncOutsideRange(first, last);
        for (int s = 0; s < sweeps; ++s) {
            cellBlockRegion<S, PlainAccess>(PassKind::JacobiToCf2, k, first, last);
            cellBlockRegion<S, PlainAccess>(PassKind::JacobiToCf, k, first, last);
        }
        return;
    case 30:
        // The passes load element 0 without a test when a neighbour index is 0, so it must hold
        // zero. syncOutsideRange starts at cell 1 and does not set it.
        Cf[0] = Cf2[0] = 0.0;
        syncOutsideRange(first, last);
        cellBlockRegion<S, RelaxedAccess>(PassKind::Copy, k, first, last);
        for (int s = 0; s < sweeps; ++s) {
            cellBlockRegion<S, RelaxedAccess>(PassKind::ColumnUp, k, first, last);
            cellBlockRegion<S, RelaxedAccess>(PassKind::ColumnDown, k, first, last);
        }
        return;
    case 31:
    case 33: {
        Cf[0] = Cf2[0] = 0.0;
        int capacity;
        int* const ends = chunkEndTable(0, capacity);
        // Limits the count to what the table holds, since columnChunkEnds writes chunks + 1 ints.
        const int chunks = std::min(parallelChunkCount(), capacity);
        columnChunkEnds(first, last, chunks, ends);
        syncOutsideRange(first, last);
        columnChunkSweeps<S>(k, ends, chunks, false, sweeps);
        return;
    }
    case 32: {
        Cf[0] = Cf2[0] = 0.0;
        int capacity;
        int* const ends = chunkEndTable(0, capacity);
        sixteenChunkEnds(first, last, ends);
        syncOutsideRange(first, last);
        columnChunkSweeps<S>(k, ends, 16, true, sweeps);
        return;
    }
    default:
        return;
    }
}

}  // namespace

int parallelVariant() {
    const int v = Fint(164);
    if (v == 28 && equationScheme(Equation) == 1) return 0;
    return v >= 27 && v <= 33 ? v : 0;
}

int parallelChunkCount() { return g50Serial(9) ? 1 : std::max(Fint(206), 1); }

// Cells 1..10 in five chunks give even ends 2, 4, 6, 8. With columns 1..5 and 6..10 these become
// 5, 5, 10, 10, so only chunks 1 and 3 hold cells.
void columnChunkEnds(int first, int last, int count, int* ends) {
    if (count < 1) count = 1;
    const long cells = static_cast<long>(last) - first + 1;
    const long length = cells > 0 ? cells / count : 0;
    for (int k = 1; k < count; ++k) ends[k] = toColumnTop(static_cast<int>(first + k * length - 1), last);
    closeEnds(first, last, count, ends);
}

// Truncating after the multiplication spreads the remainder: 40 cells from cell 1 give h = 2.5 and
// ends 2, 5, 7 before the move to column tops.
void sixteenChunkEnds(int first, int last, int* ends) {
    const long cells = static_cast<long>(last) - first + 1;
    const double h = (cells > 0 ? cells : 0) * 0.0625;
    for (int k = 1; k < 16; ++k) ends[k] = toColumnTop(first + static_cast<int>(k * h) - 1, last);
    closeEnds(first, last, 16, ends);
}

void solveEquationParallel(int first, int last, int sweeps) {
    if (!Cf || !Cf2 || last < first) return;
    // With zero sweeps, variants 30 to 33 still copy Cf into Cf2, while 27 to 29 return before any
    // pass.
    if (sweeps < 0) sweeps = 0;
    const int variant = parallelVariant();
    if (variant == 0) {
        serialFallback(first, last, sweeps);
        return;
    }
    if (equationStencil(false) == Stencil::Twelve)
        runVariant<PassStencil::Twelve>(variant, first, last, sweeps);
    else
        runVariant<PassStencil::Six>(variant, first, last, sweeps);
}
