/*
 * Relaxes the concentration of one size fraction in place with a fixed number of sweeps. Each
 * solver returns early on an empty cell range or missing rows, picks a path from the control
 * settings, bundles the coefficient pointers into a PassCoeffs and hands both to the sweep routine
 * of that path. Equation, Cf and the coefficients must be set beforehand, because the scheme test
 * and the passes depend on these globals. Cf2 must be allocated on every path.
 */
#include "core/linsolve/fraction_solvers.h"

#include "core/linsolve/equation_context.h"
#include "core/linsolve/parallel_solvers.h"
#include "core/linsolve/pass_kernels.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <atomic>

using namespace linsolve;

namespace {

constexpr int FractionSweeps = 5;

// Rows of ChunkEndTables: each solver keeps its own.
constexpr int ConcChunkRow = 1, FullChunkRow = 2, BottomChunkRow = 3;

// Atomic, so that when several threads arrive together exchange(true) lets just one of them log
// the warning.
std::atomic<bool> fullSchemeWarned{false};

bool columnVariant() { return Fint(164) == 31 || Fint(164) == 33; }
bool serialVariant() { return Fint(164) >= 21 && Fint(164) <= 29; }

// K 6 of the sediment equation, when its second-neighbour coefficients exist.
bool secondOrder() { return equationScheme(Equation) == 1 && secondNeighboursExist(); }

// Both the table and its row f are tested, since either pointer may be null. Fractions count from
// 1, so f = 0 is refused, and n must not exceed the length of rows.
bool fractionRowsExist(int f, double** const* rows, int n) {
    if (f < 1 || f > nfractions || !Cf || !Cf2) return false;
    for (int i = 0; i < n; ++i)
        if (!rows[i] || !rows[i][f]) return false;
    return true;
}

// The PassCoeffs is filled by position, so the order here must follow the member order of the
// struct; two swapped coefficient pointers would still compile.
PassCoeffs withNeighbours(const double* ae, const double* aw, const double* an, const double* as,
                          const double* at, const double* ab, const double* src, const double* ap) {
    return PassCoeffs{Ccelle, Ccellw, Ccelln, Ccells, Ccellt,  Ccellb,  ae,      aw,      an,      as, at, ab,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, src, ap};
}

// Lateral coefficients shared, vertical ones of the fraction.
PassCoeffs fractionCoeffs(int f) {
    return withNeighbours(Cae, Caw, Can, Cas, Cfrac2[f], Cfrac1[f], Csourcem[f], Capm[f]);
}

// Top goes before bottom in the argument list, which is why Cfrac2 precedes Cfrac1.
PassCoeffs sixSideCoeffs(int f) {
    return withNeighbours(Cfrac3[f], Cfrac4[f], Cfrac5[f], Cfrac6[f], Cfrac2[f], Cfrac1[f], Csourcem[f], Capm[f]);
}

// The vertical pointers are null, so this set belongs with the BedLayer stencil and must not be
// passed to the Six stencil.
PassCoeffs bedLayerCoeffs(int f) {
    return withNeighbours(Cae, Caw, Can, Cas, nullptr, nullptr, Csourcem[f], Capm[f]);
}

template <PassStencil S>
void serialSweeps(const PassCoeffs& k, int first, int last) {
    for (int s = 0; s < FractionSweeps; ++s) {
        runPass<S, PlainAccess>(PassKind::InPlaceUp, k, first, last);
        runPass<S, PlainAccess>(PassKind::InPlaceDown, k, first, last);
    }
}

// The blocks update one shared field, so a neighbour across a block border may be read before or
// after it moves. Results can therefore differ slightly from serialSweeps.
template <PassStencil S>
void threadedSweeps(const PassCoeffs& k, int first, int last) {
    for (int s = 0; s < FractionSweeps; ++s) {
        cellBlockRegion<S, RelaxedAccess>(PassKind::InPlaceUp, k, first, last);
        cellBlockRegion<S, RelaxedAccess>(PassKind::InPlaceDown, k, first, last);
    }
}

template <PassStencil S>
void columnSweeps(const PassCoeffs& k, int row, int first, int last) {
    // Element 0 stands for a missing neighbour in both fields; any other value there would leak
    // into cells at the edge of the grid.
    Cf[0] = Cf2[0] = 0.0;
    int capacity;
    int* const ends = chunkEndTable(row, capacity);
    // Capped by the room in the table row: 16 chunks wanted with a capacity of 12 gives 12.
    const int chunks = std::min(fractionChunkCount(), capacity);
    columnChunkEnds(first, last, chunks, ends);
    syncOutsideRange(first, last);
    chunkRegion<S, PlainAccess>(PassKind::Copy, k, ends, chunks, false);
    for (int s = 0; s < FractionSweeps; ++s) {
        chunkRegion<S, PlainAccess>(PassKind::ColumnUp, k, ends, chunks, false);
        chunkRegion<S, PlainAccess>(PassKind::ColumnDown, k, ends, chunks, false);
    }
}

// PickUp would land in the default branch and lose the bed term, so solveFractionConc diverts it
// before calling this.
template <PassStencil S>
void solveOnPath(FractionPath path, const PassCoeffs& k, int row, int first, int last) {
    switch (path) {
    case FractionPath::Columns: columnSweeps<S>(k, row, first, last); break;
    case FractionPath::Threaded: threadedSweeps<S>(k, first, last); break;
    default: serialSweeps<S>(k, first, last); break;
    }
}

// Serial in-place sweeps of the fraction stencil; a cell without a cell below
// adds the pick-up P = min(L, U) of bed layer 1, and the descending passes
// store it in Bsource[f].
void pickUpSweeps(int f, int first, int last) {
    // Without the bed arrays the fraction is not swept at all and Cf keeps its values.
    if (!Barea || !Cbedcell || !BSedDistrib || !Bconc || !Bconc[f] || !Bsource || !Bsource[f]) return;
    const PassCoeffs k = fractionCoeffs(f);
    const int* const bedOf = Cbedcell;
    const double* const area = Barea;
    const double* const share = BSedDistrib[1][f];
    // Index 0 of the layer holds the thickness and indexes from 1 the fraction shares, so f must
    // be at least 1.
    const double* const thickness = BSedDistrib[1][0];
    const double* const equilibrium = Bconc[f];
    double* const pickUp = Bsource[f];
    const double w = FallVelocity[f];
    const double solids = Freal(26), dt = Freal(17);
    // Without a time step the material of the layer does not limit the
    // pick-up (the limit's first term would be 0 / 0 or infinite).
    const bool limited = dt > 0.0;
    double* const phi = Cf;
    auto update = [&](int c, bool store) {
        // The same array is passed for all three fields, so each cell uses the newest neighbour
        // values.
        double bracket = passNumerator<PassStencil::Six, PlainAccess>(k, phi, phi, phi, c);
        if (k.cb[c] == 0) {
            const int b = bedOf[c];
            const double a = area[b], r = share[b], h = thickness[b], e = equilibrium[b];
            const double u = r * e * w * a * 1000.0;
            double p = u;
            // The limit uses phi[c] from before this update. With a = 2, r = 0.5, h = 0.001,
            // solids = 0.5, dt = 100, w = 0.01, e = 0.002 and phi = 0.0005 it is 0.005 + 0.01 =
            // 0.015, below u = 0.02, so p = 0.015.
            if (limited) p = std::min(a * r * h * 1000.0 * (solids / dt) + phi[c] * w * 1000.0 * a, u);
            bracket += p;
            // Each sweep overwrites the entry, so the value left behind comes from the last
            // descending pass.
            if (store) pickUp[b] = p;
        }
        phi[c] = bracket / k.ap[c];
    };
    for (int s = 0; s < FractionSweeps; ++s) {
        for (int c = first; c <= last; ++c) update(c, false);
        for (int c = last; c >= first; --c) update(c, true);
    }
}

}  // namespace

// The order of the tests sets the precedence: pick-up wins over F 164. A second-order case with F
// 164 at 31 fails the columns test, is outside 21..29 and so runs threaded.
FractionPath fractionConcPath() {
    if (Fint(253) == 1) return FractionPath::PickUp;
    if (columnVariant() && !secondOrder()) return FractionPath::Columns;
    if (serialVariant()) return FractionPath::Serial;
    return FractionPath::Threaded;
}

FractionPath fractionConcFullPath() {
    if (columnVariant()) return FractionPath::Columns;
    if (serialVariant()) return FractionPath::Serial;
    return FractionPath::Threaded;
}

// F 164 in 21..29 does not force the serial form here: with F 206 at 24 the bottom solver still
// runs threaded.
FractionPath fractionConcBottomPath() {
    if (columnVariant()) return FractionPath::Columns;
    if (Fint(206) >= 20 && Fint(206) <= 30) return FractionPath::Threaded;
    return FractionPath::Serial;
}

int fractionChunkCount() { return Gint(50, 9) > 0 ? 1 : std::max(Fint(206), 1); }

void resetFractionSolverWarnings() { fullSchemeWarned = false; }

void solveFractionConc(int f) {
    const int first = CellFirst, last = CellLast;
    if (last < first) return;
    const FractionPath path = fractionConcPath();
    // This branch works on the shared coefficients, so the fraction's own rows are not required.
    // Pick-up is kept out because its sweeps use the six-neighbour stencil.
    if (path != FractionPath::PickUp && secondOrder()) {
        if (f < 1 || f > nfractions || !Cf || !Cf2) return;
        solveOnPath<PassStencil::Twelve>(path, sharedCoeffs(), ConcChunkRow, first, last);
        return;
    }
    double** const rows[] = {Cfrac1, Cfrac2, Capm, Csourcem};
    if (!fractionRowsExist(f, rows, 4)) return;
    if (path == FractionPath::PickUp)
        pickUpSweeps(f, first, last);
    else
        solveOnPath<PassStencil::Six>(path, fractionCoeffs(f), ConcChunkRow, first, last);
}

void solveFractionConcFull(int f) {
    const int first = CellFirst, last = CellLast;
    if (last < first) return;
    double** const rows[] = {Cfrac1, Cfrac2, Cfrac3, Cfrac4, Cfrac5, Cfrac6, Capm, Csourcem};
    if (!fractionRowsExist(f, rows, 8)) return;
    // The six-side coefficients have no second-neighbour partners: a
    // second-order case is solved with the first-order stencil.
    if (equationScheme(Equation) == 1 && !fullSchemeWarned.exchange(true))
        logPrintf("Warning: second-order scheme not available for the six-side fraction solver, "
                  "first-order coefficients used\n");
    solveOnPath<PassStencil::Six>(fractionConcFullPath(), sixSideCoeffs(f), FullChunkRow, first, last);
}

void solveFractionConcBottom(int f) {
    const int first = CellFirst, last = CellLast;
    if (last < first) return;
    // The lateral coefficients are the shared ones, so only the fraction's central and source rows
    // are checked.
    double** const rows[] = {Capm, Csourcem};
    if (!fractionRowsExist(f, rows, 2)) return;
    solveOnPath<PassStencil::BedLayer>(fractionConcBottomPath(), bedLayerCoeffs(f), BottomChunkRow, first, last);
}
