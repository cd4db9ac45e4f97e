/*
 * Builds the global arrays of the unstructured grid from one table, in which a row joins a pointer
 * to the condition under which it exists and to the functions that size it. allocateMissing walks
 * the rows in order, passes over pointers that are already set or not wanted, and has allocNested
 * lay out one data block with pointer tables over it. Conditions and sizes are read from the case
 * parameters during that walk, so these must be final before the first call. The entry points that
 * allocate or look up sizes share one lock, while the name of a failure to inject has its own. A
 * failed walk returns -1 and leaves the arrays it had already made in place, so a later walk goes
 * on with the missing ones.
 */
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {
constexpr double BytesPerMbyte = 1e6;

// --- nested layout: one zero-filled block and pointer tables over it ---

struct Extents {
    // Number of entries of n in use; 0 marks a table row that did not allocate its array, which
    // the look-up of extents relies on.
    int rank = 0;
    std::size_t n[4] = {};
};

// Takes at most four sizes, the length of n. dims(5, cells()) gives rank 2 with n = {5, cells, 0,
// 0}. The cast would turn a negative int into a huge size, which is why the size functions go
// through positive() first.
template <class... S>
Extents dims(S... s) {
    Extents e;
    for (std::size_t v : {static_cast<std::size_t>(s)...}) e.n[e.rank++] = v;
    return e;
}

// Counts the stars of a pointer type by peeling off one per step: double*** gives value 3 and
// element double. This general case ends the recursion with depth 0.
template <class T>
struct PointerDepth {
    static constexpr int value = 0;
    using element = T;
};
template <class T>
struct PointerDepth<T*> {
    static constexpr int value = 1 + PointerDepth<T>::value;
    using element = typename PointerDepth<T>::element;
};

// entries pointers, entry e pointing at inner + e * stride.
template <class T>
T** pointerTable(T* inner, std::size_t entries, std::size_t stride, std::size_t* bytes) {
    // The table holds pointers only; the data stays in the block below it.
    T** table = static_cast<T**>(caseCalloc(entries, sizeof(T*), bytes));
    if (!table) return nullptr;
    // With entries 2 and stride 100, table[0] is inner and table[1] is inner + 100. Successive
    // rows are therefore adjacent, and the whole array can be run through from its first element.
    for (std::size_t e = 0; e < entries; ++e) table[e] = inner + e * stride;
    return table;
}

// a[n0][n1]... of pointer type P: the data block first, then the pointer
// tables from the innermost to the outermost. Null when any allocation fails
// or an extent is 0 or the total overflows.
template <class P>
P allocNested(const Extents& x, std::size_t* bytes) {
    using E = typename PointerDepth<P>::element;
    constexpr int rank = PointerDepth<P>::value;
    // The number of sizes in a table row must equal the number of stars of the array's type. A
    // mismatch comes back as null and is then handled like a lack of memory.
    if (x.rank != rank) return nullptr;
    std::size_t total = 1;
    // A zero extent makes the product 0 and keeps it there, so one impossible size is enough to
    // fail the whole array.
    for (int d = 0; d < rank; ++d) total = checkedMul(total, x.n[d]);
    E* block = static_cast<E*>(caseCalloc(total, sizeof(E), bytes));
    if (!block) return nullptr;
    // The choice has to be made at compile time: each branch returns a different pointer type, and
    // only the one matching P would compile.
    if constexpr (rank == 1) {
        return block;
    } else if constexpr (rank == 2) {
        return pointerTable(block, x.n[0], x.n[1], bytes);
    } else if constexpr (rank == 3) {
        // For extents N, 4, 3 this makes 4N row pointers at stride 3, and the next line N pointers
        // at stride 4, so a[i][j][k] is block[(i * 4 + j) * 3 + k]. The plain products cannot
        // overflow here: the block exists, so no extent is 0 and the checked total is at least as
        // large.
        E** t1 = pointerTable(block, x.n[0] * x.n[1], x.n[2], bytes);
        return t1 ? pointerTable(t1, x.n[0], x.n[1], bytes) : nullptr;
    } else {
        static_assert(rank == 4, "arrays have at most four indexes");
        // Same scheme with one more level: a[i][j][k][l] is block[((i * n1 + j) * n2 + k) * n3 +
        // l]. Each table is built only if the one beneath it succeeded.
        E** t1 = pointerTable(block, x.n[0] * x.n[1] * x.n[2], x.n[3], bytes);
        E*** t2 = t1 ? pointerTable(t1, x.n[0] * x.n[1], x.n[2], bytes) : nullptr;
        return t2 ? pointerTable(t2, x.n[0], x.n[1], bytes) : nullptr;
    }
}

// Slot is the address of a global pointer, given as a template argument. Every array thus gets its
// own function with one common signature, which lets arrays of different types and ranks share a
// table.
template <auto* Slot>
bool allocInto(const Extents& x, std::size_t* bytes) {
    using P = std::remove_pointer_t<decltype(Slot)>;
    P p = allocNested<P>(x, bytes);
    // The global is written only once the block and all its pointer tables exist, so other code
    // never finds a half-built array in it.
    if (!p) return false;
    *Slot = p;
    return true;
}

// Reads the pointer at the time of the call, so an array set by an earlier row or an earlier call
// is seen as present.
template <auto* Slot>
const void* current() {
    return *Slot;
}

// --- sizes (0 stands for an impossible size and fails the allocation) ---

std::size_t positive(long long v) { return v > 0 ? static_cast<std::size_t>(v) : 0; }
// The count is tested before the slack is added; otherwise a count of 0 would pass as a small but
// valid size. The cast makes the sum 64 bits wide, so a count near the int limit does not wrap.
std::size_t cells() { return positive(MaxCeller > 0 ? MaxCeller + static_cast<long long>(UnstructuredSlack) : 0); }
std::size_t faces() { return positive(MaxFlater > 0 ? MaxFlater + static_cast<long long>(UnstructuredSlack) : 0); }
std::size_t points() { return positive(MaxPoints > 0 ? MaxPoints + static_cast<long long>(UnstructuredSlack) : 0); }
// ni = 10 and nj = 5 give 13 * 8 = 104 entries. The loops below that fill bed cells start at 1 and
// run up to this size.
std::size_t bedCells() { return checkedMul(positive(ni + 3LL), positive(nj + 3LL)); }
std::size_t planI() { return positive(ni + 2LL); }
std::size_t planJ() { return positive(nj + 2LL); }
// Fractions are numbered from 1 to nfractions, hence the extra row; row 0 exists but is not a
// fraction.
std::size_t fractionRows() { return positive(nfractions + 1LL); }
// Layers run from 0 to F 134, so F 134 = 0 still gives one layer.
std::size_t layerRows() { return positive(Fint(134) + 1LL); }
std::size_t levelsPerCell() { return positive(nk); }
// The most levels a block inside G 1 can give: (int) ln(g) + 3 with g at most
// max(ni, nj) + 2.
int mgLevelBound() { return static_cast<int>(std::log(std::max(ni, nj) + 2.0)) + 3; }
// The largest of three possible level counts, plus 2. With F 168 = 0, nk = 11, ni = 100 and nj =
// 50 the bound is (int) ln(102) + 3 = 7, nk wins, and the result is 13.
std::size_t mgLevels() { return positive(std::max({Fint(168), nk, mgLevelBound()}) + 2LL); }
std::size_t columnLevels() { return positive(nk + 2LL); }
// One length that serves lines in all three grid directions, so the same work array fits whichever
// direction is being handled.
std::size_t blockLines() { return positive(std::max({ni, nj, nk}) + 2LL); }
// Every line level of block 1 fits after the grid lines: fewer than 2 ni slots.
std::size_t lineLevelSlots() { return checkedMul(3, planI()); }
// Both ends of the four sides of every top cell; a column has one top cell.
std::size_t freeSideEntries() { return checkedMul(8, std::min(cells(), bedCells())); }
// Never below 33 entries: F 206 = 8 gives 33, F 206 = 64 gives 65.
std::size_t chunkTableEntries() { return positive(std::max(Fint(206), 32) + 1LL); }
std::size_t timeiRecords() { return positive(Fint(81) + 1LL); }
// No spare entry is added. The rows that use this size exist only when F 65 4 is above 0, so the
// size is never 0 there.
std::size_t interfaceEntries() { return positive(Fint(65, 4)); }
// ConnectingSurfaces is allocated unconditionally, so F 65 5 has to be at least 1; with 0 the
// extent is impossible and the whole allocation returns -1.
std::size_t connectingEntries() { return positive(Fint(65, 5)); }
std::size_t constituents() { return positive(Fint(50)); }
std::size_t inflowRows() { return positive(Fint(79, 1)); }
std::size_t vegTimes() { return positive(Fint(201, 3)); }
std::size_t vegVariables() { return positive(Fint(201, 1) + 1LL); }
// The vegetation sizes come from F 201 although the rows depend on F 115, so a case with F 115 on
// needs positive F 201 values too.
std::size_t vegSlots() { return positive(Fint(201, 2)); }

// --- conditions ---

bool always() { return true; }
// A value this close to zero counts as zero, so the copies of old fields and the time series
// tables are left out.
bool transient() { return Freal(17) > 1e-8; }
bool secondOrderScheme() { return K6Scheme[1] == 1 || K6Scheme[3] == 1 || K6Scheme[8] == 1 || Fint(63) == 1; }
bool slideOrStress() { return Fint(236, 1) > 0 || Fint(248) > 0; }
bool fractionTables() { return nfractions > 1 || Fint(37) == 3; }

// Stricter than interfaces(): with F 65 4 = 1 the interface lists are made, but Cfix and Cparent
// stay null.
bool hasCfix() { return Fint(65, 4) > 1; }
bool f114() { return Fint(114) == 20; }
bool f137() { return Fint(137) > 0; }
bool f115() { return Fint(115) > 0; }
bool secondNeighbours() {
    const int f36 = Fint(36);
    // Both limits belong to the range, so F 36 = 7, 8, 9 or 10 asks for these coefficients
    // whatever the scheme is.
    return secondOrderScheme() || (f36 >= 7 && f36 <= 10);
}
bool f137SecondOrder() { return f137() && secondOrderScheme(); }
bool transientSecond() { return transient() && Fint(208) > 0; }
bool f171() { return Fint(171) > 0; }
bool f171Hat() { return Fint(171) > 1; }
bool f153() { return Fint(153) == 1; }
bool f71is5() { return Fint(71) == 5; }
// At most one of this and f147two holds. Any value other than 0 and 2 leaves both Czcenter_old and
// Ckdist_old null.
bool f147zero() { return Fint(147, 2) == 0; }
bool f147two() { return Fint(147, 2) == 2; }
// Any one of these settings is enough to create CoupleA and CoupleB.
bool coupled() {
    const int f261 = Fint(261, 1), f344 = Fint(344);
    return Fint(186) > 0 || f261 == 18 || f261 == 19 || Fint(343) == 2 || f344 == 1 || f344 == 2;
}
bool f152two() { return Fint(152) == 2; }
// Together with f152two this decides the width of F152list: 2 gives two entries per cell, another
// positive value such as 1 or 3 gives five. The two conditions exclude each other, as the two rows
// for this one pointer need.
bool f152five() { return Fint(152) > 0 && Fint(152) != 2; }
bool f168() { return Fint(168) > 0; }
// Csourcem has two layouts, and this condition and csourcemFast are never both true. With F 170 =
// 1, three fractions give the five-row layout and six fractions give this one with seven rows.
// Code that reads Csourcem has to make the same distinction.
bool csourcemFractions() { return fractionTables() && (Fint(170) == 0 || nfractions > 4); }
bool csourcemFast() { return Fint(170) > 0 && nfractions <= 4; }
bool f78() { return Fint(78, 1) > 4; }
bool f170() { return Fint(170) > 0; }
bool f50() { return Fint(50) > 0; }
bool transientF50() { return transient() && f50(); }
bool f248() { return Fint(248) > 0; }
bool f311() { return Fint(311) > 0; }
bool interfaces() { return Fint(65, 4) > 0; }
bool f424() { return Fint(424) > 0; }
bool profiles() { return f329Position(11) == 19; }
bool f64levels14() { return Fint(64) == 14 || Fint(64) == 15; }
bool f64is9() { return Fint(64) == 9; }
// F 394 works in two steps: above 0 it creates Bponds, above 1000 the two pond tables per grid
// column as well.
bool ponds1000() { return Fint(394) > 1000; }
bool f488() { return Fint(488) > 0; }
bool bedshearArray() { return Fint(499) > 0 || Fint(189, 1) > 0; }
bool f339() { return Fint(339) > 0; }
bool nestedParent() { return Fint(261, 1) > 0 || Fint(238, 1) > 2; }
bool f394() { return Fint(394) > 0; }
bool f548() { return Fint(548) > 0; }
bool f37is3() { return Fint(37) == 3; }
// Governs Bbedlevel4 and the layered table Bsolidfraction alike, so the two exist or are missing
// together.
bool bedlevel4() { return Fint(255) > 1 || Fint(37) == 3 || Fint(236, 1) > 0; }
// A higher threshold on the value that cohesion() tests against 0, so whenever Bcohesion4 is
// wanted Bcohesion is wanted too.
bool cohesion4() { return Fint(385, 1) > 4; }
bool f233() { return Fint(233) == 6 || Fint(233) == 7; }
bool surfacework() { return Fint(36) == 50 || Fint(271) > 0; }
bool f36is50() { return Fint(36) == 50; }
bool f262() { return Fint(262, 1) > 0; }
bool f274() { return Fint(274) > 0; }
bool f277() { return Fint(277) > 0; }
bool f351() { return Fint(351, 1) > 0; }
bool f371() { return Fint(371, 1) > 0; }
bool f285() { return Fint(285, 1) == 3; }
bool f433() { return Fint(433, 1) > 0; }
bool f71() { return Fint(71) > 0; }
bool f67() { return Fint(67) == 1; }
bool cohesion() { return Fint(385, 1) > 0 || Fint(330, 1) > 0; }
bool f417() { return Fint(417) > 0; }
bool inflowConc() { return Fint(79, 1) > 0; }

// --- the table: one row per array, in the order of allocation ---

struct ArrayRow {
    // Spelled by the macro from the variable itself; the look-ups and the injected failure compare
    // it as text. It need not be unique, since Csourcem and F152list have two rows each.
    const char* name;
    // Returns false and leaves the global pointer unchanged when the array could not be built.
    bool (*alloc)(const Extents&, std::size_t*);
    const void* (*get)();
    // Asked during the walk, not when the table is set up, so it sees the case parameters as they
    // are then.
    bool (*exists)();
    // allocateMissing calls this only after exists() has agreed, so sizes belonging to an unused
    // option cannot fail the allocation.
    Extents (*extents)();
};

// Takes one to four sizes after the condition. They sit inside a lambda without captures, which
// converts to a plain function pointer and delays their evaluation until the row is processed.
#define ROW(name, cond, ...) \
    ArrayRow { #name, &allocInto<&name>, &current<&name>, cond, []() -> Extents { return dims(__VA_ARGS__); } }

// A new array needs a row here with as many sizes as its type has stars. Where two rows name the
// same pointer, the first whose condition holds fills it and the other is then passed over, so
// their conditions should exclude each other.
const ArrayRow Rows[] = {
    // per cell, int: topology
    ROW(Csurfe, always, cells()), ROW(Csurfw, always, cells()), ROW(Csurfs, always, cells()),
    ROW(Csurfn, always, cells()), ROW(Csurft, always, cells()), ROW(Csurfb, always, cells()),
    ROW(Ccelle, always, cells()), ROW(Ccellw, always, cells()), ROW(Ccells, always, cells()),
    ROW(Ccelln, always, cells()), ROW(Ccellt, always, cells()), ROW(Ccellb, always, cells()),
    ROW(Cpoint1, always, cells()), ROW(Cpoint2, always, cells()), ROW(Cpoint3, always, cells()),
    ROW(Cpoint4, always, cells()), ROW(Cpoint5, always, cells()), ROW(Cpoint6, always, cells()),
    ROW(Cpoint7, always, cells()), ROW(Cpoint8, always, cells()),
    ROW(Ckind, always, cells()), ROW(Cgroup, always, cells()), ROW(Cdamp, always, cells()),
    ROW(Ctrekant, always, cells()),
    // per cell, int: F 65, F 114, F 137
    ROW(Cfix, hasCfix, cells()), ROW(Cparent, hasCfix, cells()),
    ROW(Ccelle2, f114, cells()), ROW(Ccellw2, f114, cells()), ROW(Ccells2, f114, cells()),
    ROW(Ccelln2, f114, cells()),
    ROW(CnoEast, f137, cells()), ROW(CnoWest, f137, cells()), ROW(CnoSouth, f137, cells()),
    ROW(CnoNorth, f137, cells()),
    // per cell, double: geometry, flow fields, coefficients
    ROW(Cdxdi, always, cells()), ROW(Cdxdj, always, cells()), ROW(Cdxdk, always, cells()),
    ROW(Cdydi, always, cells()), ROW(Cdydj, always, cells()), ROW(Cdydk, always, cells()),
    ROW(Cdzdi, always, cells()), ROW(Cdzdj, always, cells()), ROW(Cdzdk, always, cells()),
    ROW(Cidist, always, cells()), ROW(Cjdist, always, cells()), ROW(Ckdist, always, cells()),
    ROW(Cxcenter, always, cells()), ROW(Cycenter, always, cells()), ROW(Czcenter, always, cells()),
    ROW(CinvAp, always, cells()), ROW(Cvol, always, cells()),
    ROW(Cxvel, always, cells()), ROW(Cyvel, always, cells()), ROW(Czvel, always, cells()),
    ROW(Cpres, always, cells()), ROW(Ckinen, always, cells()), ROW(Cepsilon, always, cells()),
    ROW(Cdensitygradx, always, cells()), ROW(Cdensitygrad, always, cells()),
    ROW(Cf, always, cells()), ROW(Cf_old, always, cells()),
    ROW(Cgamma, always, cells()), ROW(Cgammaz, always, cells()),
    ROW(Careax, always, cells()), ROW(Careay, always, cells()), ROW(Careaz, always, cells()),
    ROW(Croughness, always, cells()),
    ROW(Cap, always, cells()), ROW(Cae, always, cells()), ROW(Caw, always, cells()),
    ROW(Cas, always, cells()), ROW(Can, always, cells()), ROW(Cat, always, cells()),
    ROW(Cab, always, cells()), ROW(Cf2, always, cells()), ROW(CinvCap, always, cells()),
    ROW(Cporosity, f115, cells()),
    // per-fraction cell tables
    ROW(Cfrac2, fractionTables, fractionRows(), cells()),
    ROW(Cfrac1, fractionTables, fractionRows(), cells()),
    ROW(Capm, fractionTables, fractionRows(), cells()),
    ROW(Csourcem, csourcemFractions, fractionRows(), cells()),
    ROW(Cfrac3, f78, fractionRows(), cells()), ROW(Cfrac5, f78, fractionRows(), cells()),
    ROW(Cfrac6, f78, fractionRows(), cells()), ROW(Cfrac4, f78, fractionRows(), cells()),
    // F 170 tables
    ROW(FastCoeff, f170, 5, cells()), ROW(FastSolverWork, f170, 5, cells()),
    ROW(Csourcem, csourcemFast, 5, cells()),
    // F 137 coefficient lists
    ROW(CnbEast, f137, cells(), levelsPerCell()), ROW(CnbWest, f137, cells(), levelsPerCell()),
    ROW(CnbSouth, f137, cells(), levelsPerCell()), ROW(CnbNorth, f137, cells(), levelsPerCell()),
    ROW(CaEast, f137, cells(), levelsPerCell()), ROW(CaWest, f137, cells(), levelsPerCell()),
    ROW(CaSouth, f137, cells(), levelsPerCell()), ROW(CaNorth, f137, cells(), levelsPerCell()),
    ROW(CaaEast, f137SecondOrder, cells(), levelsPerCell()),
    ROW(CaaWest, f137SecondOrder, cells(), levelsPerCell()),
    ROW(CaaSouth, f137SecondOrder, cells(), levelsPerCell()),
    ROW(CaaNorth, f137SecondOrder, cells(), levelsPerCell()),
    // second-neighbour coefficients, source
    ROW(Caee, secondNeighbours, cells()), ROW(Caww, secondNeighbours, cells()),
    ROW(Cass, secondNeighbours, cells()), ROW(Cann, secondNeighbours, cells()),
    ROW(Catt, secondNeighbours, cells()), ROW(Cabb, secondNeighbours, cells()),
    ROW(Csource, always, cells()),
    // transient copies
    ROW(Cxvel_old, transient, cells()), ROW(Cyvel_old, transient, cells()),
    ROW(Czvel_old, transient, cells()), ROW(Pres_old, transient, cells()),
    ROW(Ckinen_old, transient, cells()), ROW(Cepsilon_old, transient, cells()),
    ROW(CinvAp_old, transient, cells()),
    ROW(Cxvel_old2, transientSecond, cells()), ROW(Cyvel_old2, transientSecond, cells()),
    ROW(Czvel_old2, transientSecond, cells()),
    // F 171
    ROW(CinvAp2, f171, cells()),
    ROW(Cxvel_hat, f171Hat, cells()), ROW(Cyvel_hat, f171Hat, cells()), ROW(Czvel_hat, f171Hat, cells()),
    // concentrations and constituents
    ROW(Cconc, always, fractionRows(), cells()),
    ROW(Cconc_old, transient, fractionRows(), cells()),
    ROW(Cwq, f50, constituents(), cells()),
    ROW(Ccomp, transientF50, constituents(), cells()),
    // residuals
    ROW(Cres_u, f153, cells()), ROW(Cres_v, f153, cells()), ROW(Cres_w, f153, cells()),
    ROW(Cpres_res, f153, cells()), ROW(Cres_k, f153, cells()), ROW(Cres_eps, f153, cells()),
    ROW(Cwet, slideOrStress, cells()), ROW(Cwaterfrac, slideOrStress, cells()),
    ROW(Cstress, f248, 13, cells()),
    ROW(SWrecord1, f311, 3, cells()), ROW(SWrecord2, f311, 3, cells()), ROW(SWrecord3, f311, 3, cells()),
    ROW(SWfaceX, f311, 4, faces()), ROW(SWfaceY, f311, 4, faces()),
    ROW(Cstratfactor, f71is5, cells()),
    ROW(Cdensity, f67, cells()),
    // per face
    ROW(Fcell1, always, faces()), ROW(Fcell2, always, faces()), ROW(Fcell22, always, faces()),
    ROW(Fcell11, always, faces()), ROW(Ftype1, always, faces()), ROW(Ftype2, always, faces()),
    ROW(Fflagflow, always, faces()),
    ROW(Fpoint1, always, faces()), ROW(Fpoint2, always, faces()), ROW(Fpoint3, always, faces()),
    ROW(Fpoint4, always, faces()), ROW(Fsign, always, faces()), ROW(Fkind, always, faces()),
    ROW(Fflux, always, faces()), ROW(Fdensitygrad, always, faces()), ROW(Fdepth, always, faces()),
    ROW(Fareas, always, faces()), ROW(Fdist2, always, faces()), ROW(Fdist1, always, faces()),
    ROW(Fax, always, faces()), ROW(Fay, always, faces()), ROW(Faz, always, faces()),
    ROW(Fvecx, always, faces()), ROW(Fvecy, always, faces()), ROW(Fvecz, always, faces()),
    // per point
    ROW(Px, always, points()), ROW(Py, always, points()), ROW(Pz, always, points()),
    ROW(Pmap, always, points()), ROW(Pi, always, points()), ROW(Pj, always, points()),
    // nested-block interface list
    ROW(InterfaceSourceCells, interfaces, interfaceEntries(), 4),
    ROW(InterfaceValue, interfaces, interfaceEntries()), ROW(InterfaceFace, interfaces, interfaceEntries()),
    ROW(InterfaceCell, interfaces, interfaceEntries()), ROW(InterfaceBlock, interfaces, interfaceEntries()),
    ROW(InterfaceVectors, interfaces, interfaceEntries(), 4, 3),
    ROW(InterfaceWeights, interfaces, interfaceEntries(), 4),
    ROW(InterfaceFlux, interfaces, interfaceEntries()),
    // multigrid links
    ROW(F152list, f152two, cells(), 2),
    ROW(F152list, f152five, cells(), 5),
    ROW(MGLink, f168, cells()),
    // block correction, coupling
    ROW(BlockCorrSum, always, blockLines()), ROW(BlockCorrFactor, always, blockLines()),
    ROW(ChunkEndTables, always, 4, chunkTableEntries()),
    ROW(CoupleA, coupled, cells()), ROW(CoupleB, coupled, cells()),
    // level equation
    ROW(LevelEquationCells, always, bedCells()), ROW(LineLevelWork, always, 5, lineLevelSlots()),
    // time series
    ROW(TimeiTime, transient, timeiRecords()), ROW(TimeiValue2, transient, timeiRecords()),
    ROW(TimeiValue, transient, timeiRecords()), ROW(TimeiLevel, transient, timeiRecords()),
    ROW(TimeiIrradiance, transient, timeiRecords()), ROW(TimeiQ1060, transient, timeiRecords()),
    ROW(TimeiConc, transient, timeiRecords(), timeiConcWidth()),
    ROW(TimeiWind, transient, timeiRecords(), 3),
    ROW(TimeiQ, transient, timeiRecords(), 10),
    ROW(ConnectingSurfaces, always, connectingEntries(), 2),
    // joins across blocks
    ROW(FreeSides, always, freeSideEntries()),
    ROW(JoinStationsA, always, planJ()), ROW(JoinStationsB, always, planJ()),
    ROW(JoinCellsA, always, columnLevels()), ROW(JoinCellsB, always, columnLevels()),
    ROW(JoinLevelsA, always, columnLevels()), ROW(JoinLevelsB, always, columnLevels()),
    // per grid column
    ROW(activeij, always, planI(), planJ()), ROW(nolevelsij, always, planI(), planJ()),
    ROW(blockpointij, always, planI(), planJ()), ROW(blockcellij, always, planI(), planJ()),
    ROW(cornermarkij, always, planI(), planJ()),
    ROW(MGcell, always, planI(), planJ(), mgLevels()),
    ROW(f64levels, f64levels14, planI(), planJ(), columnLevels()),
    ROW(unstructA, f64is9, planI(), planJ()), ROW(unstructB, f64is9, planI(), planJ()),
    ROW(stepij, f64is9, planI(), planJ()),
    ROW(pondsidei, ponds1000, planI(), planJ()), ROW(pondij, ponds1000, planI(), planJ()),
    ROW(unstruct2A, f488, planI(), planJ()), ROW(unstruct2B, f488, planI(), planJ()),
    ROW(unstruct2C, f488, planI(), planJ()), ROW(unstruct2D, f488, planI(), planJ()),
    ROW(unstruct2F, f488, planI(), planJ()), ROW(unstruct2E, f488, planI(), planJ()),
    ROW(gridwork8ij, f488, planI(), planJ()), ROW(gridwork9ij, f488, planI(), planJ()),
    ROW(toplevelij, f488, planI(), planJ()),
    ROW(bedshear, bedshearArray, planI(), planJ()),
    ROW(Cbedcell, always, cells()),
    ROW(Czcenter_old, f147zero, cells()), ROW(Ckdist_old, f147two, cells()),
    // per bed cell, int
    ROW(Bcellb, always, bedCells()), ROW(Bcellt_old, always, bedCells()),
    ROW(Bslideflag, always, bedCells()), ROW(Bnocells, always, bedCells()),
    ROW(Bnocells_old, always, bedCells()), ROW(Bkooi, always, bedCells()),
    ROW(Bkooj, always, bedCells()), ROW(BlayerTop, always, bedCells()),
    ROW(Bsecondcell_old, f339, bedCells()), ROW(Bparent, nestedParent, bedCells()),
    ROW(Bponds, f394, bedCells()), ROW(Bmixflag, f548, bedCells()),
    ROW(BlayerLimit, f37is3, bedCells()),
    // per bed cell, double
    ROW(Bdepth, always, bedCells()), ROW(Bcolumnvalue, always, bedCells()),
    ROW(Bslope, always, bedCells()), ROW(Bformheight, always, bedCells()),
    ROW(Broughness, always, bedCells()), ROW(Bd90, always, bedCells()),
    ROW(Bfroude, always, bedCells()), ROW(Bedmove, always, bedCells()),
    ROW(Binflow, always, bedCells()), ROW(Barea, always, bedCells()),
    ROW(Bbedlevel4, bedlevel4, bedCells()), ROW(Bcohesion4, cohesion4, bedCells()),
    ROW(Bwaterlevel, slideOrStress, bedCells()), ROW(Bslide1, slideOrStress, bedCells()),
    ROW(Bslide2, slideOrStress, bedCells()),
    ROW(BcolumnPressure, f233, bedCells()),
    ROW(Csurfacework, surfacework, bedCells()), ROW(Bsurfacesolve, f36is50, bedCells()),
    ROW(Bgroundwater, f262, bedCells()),
    ROW(Bangle1, f274, bedCells()), ROW(Bangle2, f274, bedCells()),
    ROW(Bangle3, f274, bedCells()), ROW(Bangle4, f274, bedCells()),
    ROW(Bdefect, f277, bedCells()), ROW(Bsurfaceestimate, f351, bedCells()),
    ROW(Bminwaterlevel, f371, bedCells()), ROW(Bsurfacework, f371, bedCells()),
    ROW(f285array1, f285, bedCells()), ROW(f285array2, f285, bedCells()),
    ROW(Btracer, f433, bedCells()),
    ROW(Bturbtime, f71, bedCells()), ROW(Bturbq, f71, bedCells()), ROW(Bturbdepth, f71, bedCells()),
    // per bed cell, layer and fraction tables
    ROW(Bsolidfraction, bedlevel4, layerRows(), bedCells()),
    ROW(Bcohesion, cohesion, layerRows(), bedCells()),
    ROW(BSedDistrib, always, layerRows(), fractionRows(), bedCells()),
    ROW(Bconc, always, fractionRows(), bedCells()), ROW(Bfrac1, always, fractionRows(), bedCells()),
    ROW(Bsource, always, fractionRows(), bedCells()), ROW(Bvolleft, always, fractionRows(), bedCells()),
    ROW(Bupflux, f37is3, fractionRows(), bedCells()), ROW(Bbedchange, f37is3, fractionRows(), bedCells()),
    ROW(Bplastic, f417, fractionRows(), bedCells()),
    ROW(Cinflowconc, inflowConc, inflowRows(), bedCells()),
    // vegetation, stones, profiles
    ROW(VegData, f115, bedCells(), vegTimes(), vegVariables(), vegSlots()),
    ROW(VegLevels, f115, positive(Fint(201, 3) + 1LL)),
    ROW(StoneX, f424, 1000), ROW(StoneY, f424, 1000), ROW(StoneZ, f424, 1000),
    ROW(StoneCell, f424, 1000),
    ROW(ProfileZ, profiles, 4, 200), ROW(ProfileU, profiles, 4, 200), ROW(ProfileV, profiles, 4, 200),
    ROW(ProfileW, profiles, 4, 200), ROW(ProfileK, profiles, 4, 200), ROW(ProfileEps, profiles, 4, 200),
    ROW(ProfileConc, profiles, 4, 200, fractionRows()),
};
#undef ROW

constexpr std::size_t NoRows = sizeof Rows / sizeof Rows[0];

// Extents each row was allocated with (rank 0: not allocated by its row).
Extents allocatedExtents[NoRows];

// A local static is created on first use, so the lock is ready even for a call made while other
// global objects are still being constructed.
std::mutex& allocationLock() {
    static std::mutex m;
    return m;
}

// Kept apart from the allocation lock because injected() runs while that one is held, and locking
// a std::mutex twice in one thread is not allowed.
std::mutex injectionLock;
// Only the pointer is stored, so the caller's text must stay valid until it is replaced. Null
// means that no failure is injected.
const char* injectedFailure = nullptr;

bool injected(const char* name) {
    std::lock_guard<std::mutex> g(injectionLock);
    return injectedFailure && std::strcmp(injectedFailure, name) == 0;
}

// Layers 0 and 1 of every bed cell get the initial bed composition.
void initialBedComposition() {
    // Entry 0 of a bed-cell array is not used as a cell here; it keeps the zero from the
    // allocation, as does fraction row 0.
    const std::size_t nb = bedCells();
    // With F 134 = 0 the table has a single layer, and the limit keeps the loop from indexing
    // layer 1; from F 134 = 1 upward it is 2.
    const int layers = std::min(2, Fint(134) + 1);
    for (int l = 0; l < layers; ++l) {
        for (int f = 1; f <= nfractions; ++f) {
            double value;
            // With a distribution given, fractions beyond MaxNSizes get 0 instead of being read
            // past that limit. Without one, fraction 1 takes everything: three fractions become 1,
            // 0, 0.
            if (NCount > 0)
                value = f <= MaxNSizes ? NDistribution[0][f] : 0.0;
            else
                value = f == 1 ? 1.0 : 0.0;
            double* row = BSedDistrib[l][f];
            for (std::size_t b = 1; b < nb; ++b) row[b] = value;
        }
    }
}

// Allocates the missing arrays of the table; the caller holds the allocation lock.
double allocateMissing() {
    // Counts this call only; arrays that already existed are not included in the log line or the
    // return value.
    std::size_t bytes = 0;
    // Both flags must be taken before the walk, since afterwards a new array looks like an old
    // one. They keep the starting values below from overwriting an array that was already in use.
    const bool sedDistribNew = BSedDistrib == nullptr;
    const bool minLevelNew = Bminwaterlevel == nullptr;
    for (std::size_t i = 0; i < NoRows; ++i) {
        const ArrayRow& row = Rows[i];
        // The recorded extents stay untouched here: they are either those of the row's own earlier
        // allocation, or rank 0 when another row or other code set the pointer.
        if (row.get()) continue;
        // Cleared before the condition is asked, so a row that is not wanted ends with rank 0 even
        // if it once had a size.
        allocatedExtents[i] = Extents{};
        if (!row.exists()) continue;
        const Extents x = row.extents();
        // The injected failure is tested first, so the named array is not allocated at all and the
        // pointer stays null, just as after a real failure.
        if (injected(row.name) || !row.alloc(x, &bytes)) {
            // A single block fails quietly; a table reports what it had got so far.
            if (x.rank > 1) logPrintf("Allocated %lf Mbyte when out of memory\n", bytes / BytesPerMbyte);
            return -1;
        }
        // Recorded after success only; unstructuredArrayExtents depends on this to tell a built
        // row from one that was passed over.
        allocatedExtents[i] = x;
    }

    // Cf's own array, kept for the pressure correction when Cf is re-pointed.
    if (!Cpcorr) Cpcorr = Cf;
    // Has to follow the walk, because the composition is written through the finished pointer
    // tables.
    if (BSedDistrib && sedDistribNew) initialBedComposition();
    if (Bminwaterlevel && minLevelNew) {
        const std::size_t nb = bedCells();
        // Starts at 1, so entry 0 keeps its zero.
        for (std::size_t b = 1; b < nb; ++b) Bminwaterlevel[b] = -1000.0;
    }
    logPrintf("Have allocated %12.2lf Mbytes unstructured arrays\n\n", bytes / BytesPerMbyte);
    StatusText.set("Unstructured arrays o.k     ");
    // Set only after the walk and the starting values are done. From here on
    // ensureUnstructuredArrays returns at once, and conditions that become true later no longer
    // create arrays through it.
    UnstructuredArraysComplete = true;
    // A double can carry both the byte count and the -1 that reports a failure.
    return static_cast<double>(bytes);
}

// Opens the log first: a log that cannot be written ends the process (-3).
void startAllocation() {
    logPrintf("%s", "");
    StatusText.set("Initializing arrays");
}
}  // namespace

// Meant for the single regular allocation of a run. Csurfe is the first row of the table, so if it
// is set some allocation got at least that far, and a second call ends in fatalExit instead of
// reusing the arrays.
double allocateUnstructuredArrays() {
    std::lock_guard<std::mutex> g(allocationLock());
    startAllocation();
    // The arrays are created once per process.
    if (Csurfe) fatalExit(-1);
    return allocateMissing();
}

// Can be called repeatedly: it returns 0 when everything is in place, otherwise the bytes newly
// allocated, or -1 on failure. After a failed attempt it fills in what is missing, where
// allocateUnstructuredArrays would stop.
double ensureUnstructuredArrays() {
    std::lock_guard<std::mutex> g(allocationLock());
    if (UnstructuredArraysComplete) return 0;
    startAllocation();
    return allocateMissing();
}

// Creates VegData on its own and does not ask the row's condition, so it works with F 115 at 0 as
// well. The F 201 sizes must be set by then; an impossible one gives false.
bool ensureVegData(std::size_t* bytes) {
    std::lock_guard<std::mutex> g(allocationLock());
    for (std::size_t i = 0; i < NoRows; ++i) {
        const ArrayRow& row = Rows[i];
        if (std::strcmp(row.name, "VegData") != 0) continue;
        // An existing table is accepted as it is, without comparing its extents with the present F
        // 201 values.
        if (row.get()) return true;
        const Extents x = row.extents();
        if (injected(row.name) || !row.alloc(x, bytes)) return false;
        // Recorded here as in the full walk, so the extents look-up also knows an array made this
        // way.
        allocatedExtents[i] = x;
        return true;
    }
    return false;
}

// Returns the number of indexes and fills all four entries, unused ones with 0. For an unknown
// name, or an array not allocated through the table, it returns 0 and leaves the caller's extents
// unchanged.
int unstructuredArrayExtents(const char* name, std::size_t extents[4]) {
    std::lock_guard<std::mutex> g(allocationLock());
    for (std::size_t i = 0; i < NoRows; ++i) {
        // The rank test settles names with two rows. With F 152 = 3 both F152list rows see the
        // same non-null pointer, but the first has rank 0 and is passed over, so the answer is
        // cells by 5 from the second.
        if (std::strcmp(Rows[i].name, name) != 0 || !Rows[i].get() || allocatedExtents[i].rank == 0) continue;
        for (int d = 0; d < 4; ++d) extents[d] = allocatedExtents[i].n[d];
        return allocatedExtents[i].rank;
    }
    return 0;
}

// The setting stays in force for later allocations until another name or null replaces it. It acts
// only on arrays still to be allocated, since rows with a set pointer are passed over before the
// name is compared.
void injectUnstructuredFailure(const char* name) {
    std::lock_guard<std::mutex> g(injectionLock);
    injectedFailure = name;
}
