// The multigrid levels: coarse cells numbered after the grid cells, one per
// wet column at level 1 and one per 2 x 2 group of the level below on a
// lattice whose spacing doubles from level to level, with horizontal links
// and one block record per level after the grid blocks.
//
// The links live in MGLink, an array of their own, so the multi-level
// driver's F152list records are never touched. Block ranges that would take
// the per-column tables past their ends stop the run before anything is
// written.
#include "core/linsolve/multigrid.h"

#include "core/input/unstructured_allocation.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

bool levelBlock(const BlockRecord& b) { return b.kind == 0 && b.active == 1 && b.slide == 0; }

[[noreturn]] void tooFewCells() {
    LogScope log;
    log.printf("Error: Number of cells in the unstructured arrays are too small\n");
    log.printf("when using the multi-grid solver, as it needs extra arrays. \n");
    log.printf("Increase the array sizes on the F 65 data set.\n");
    log.printf("Current value that needs increase: %d\n", MaxCeller);
    fatalExit(-1);
}

// Per-column length of MGcell.
int mgcellLength() {
    std::size_t e[4];
    return unstructuredArrayExtents("MGcell", e) == 3 ? static_cast<int>(e[2]) : 0;
}

// The next coarse cell number after f, checked against the capacity.
int newCoarseCell(int f) {
    if (f + 1 >= MaxCeller) tooFewCells();
    return f + 1;
}

// Neighbour array of a side code (1 south, 2 east, 3 north, 4 west).
int* sideArray(int side) {
    switch (side) {
    case 1: return Ccells;
    case 2: return Ccelle;
    case 3: return Ccelln;
    case 4: return Ccellw;
    default: return nullptr;
    }
}

// The level blocks must lie inside the per-column tables (G 1) and the
// level records inside the block table; checked before anything is written.
void checkRanges(int levels) {
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (b.kind != 0) continue;
        if (b.istart < 1 || b.iend > ni)
            fatalLog(-44, "Error in allocation of blocks: increase 1st integer on G 1 data set\n\n");
        if (b.jstart < 1 || b.jend > nj)
            fatalLog(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
    }
    if (NoBlocks + levels - 1 >= BlockTableSize)
        fatalLog(-44, "Error: %d grid blocks leave no room for %d multigrid levels in the block table\n", NoBlocks,
                 levels - 1);
    if (std::max(nk, levels) + 2 > mgcellLength()) tooFewCells();
}

int levelCount() {
    int g = 0;
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (levelBlock(b)) g = std::max({g, b.iend - b.istart + 2, b.jend - b.jstart + 2});
    }
    return static_cast<int>(std::log(std::max(g, 1))) + 3;
}

bool cwetRule() {
    const int f236 = Fint(236, 1);
    return f236 > 5 && f236 != 100 && Cwet;
}

// Level 1: one cell per column that holds cells (taking part by the Cwet
// rule), its children the column's lowest and top cells.
int buildLevelOne(int f) {
    const bool wetOnly = cwetRule();
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (!levelBlock(b)) continue;
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                int bottom = static_cast<int>(zval[i][j][0]);
                if (wetOnly)
                    while (bottom > 0 && Cwet[bottom] < 2) bottom = Ccellt[bottom];
                if (bottom <= 0) continue;
                int top = bottom;
                while (Ccellt[top] > 0) top = Ccellt[top];
                const int c = newCoarseCell(f);
                MGcell[i][j][1] = c;
                Ckind[c] = 1;
                MGLink[c] = MGLinkRecord{0, bottom, top, 0, 0};
                for (int g = bottom; g <= top; ++g) MGLink[g].parent = c;
                f = c;
            }
    }
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (!levelBlock(b)) continue;
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                const int c = MGcell[i][j][1];
                if (c == 0) continue;
                Ccellt[c] = Ccellb[c] = 0;
                Ccelle[c] = MGcell[i + 1][j][1];
                Ccellw[c] = MGcell[i - 1][j][1];
                Ccells[c] = MGcell[i][j - 1][1];
                Ccelln[c] = MGcell[i][j + 1][1];
            }
    }
    return f;
}

// Level-1 links across block borders, through the bed cell of the lowest
// cell's neighbour on each side still unlinked.
void linkLevelOneAcrossBlocks() {
    if (NoBlocks <= 1 || !Bkooi || !Bkooj || !Cbedcell) return;
    int* const coarse[4] = {Ccells, Ccelle, Ccelln, Ccellw};
    const int* const fine[4] = {Ccells, Ccelle, Ccelln, Ccellw};
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (b.kind != 0 || b.active != 1) continue;
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                const int c = MGcell[i][j][1];
                const int bottom = static_cast<int>(zval[i][j][0]);
                if (c == 0 || bottom <= 0) continue;
                for (int side = 0; side < 4; ++side) {
                    const int nb = fine[side][bottom];
                    if (coarse[side][c] != 0 || nb <= 0) continue;
                    const int bed = Cbedcell[nb];
                    if (bed <= 0) continue;
                    const int bi = Bkooi[bed], bj = Bkooj[bed];
                    if (bi < 0 || bi > ni + 1 || bj < 0 || bj > nj + 1) continue;
                    coarse[side][c] = MGcell[bi][bj][1];
                }
            }
    }
}

// Level L >= 2 on the lattice of spacing 2^(L - 1).
int buildLevel(int level, int f) {
    const int s = static_cast<int>(std::pow(2.0, level - 1)), h = s / 2;
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (!levelBlock(b)) continue;
        for (int j = b.jstart; j <= b.jend; j += s)
            for (int i = b.istart; i <= b.iend; i += s) {
                const int below = level - 1;
                const bool inJ = j + h <= b.jend, inI = i + h <= b.iend;
                const int c1 = MGcell[i][j][below];
                const int c2 = inJ ? MGcell[i][j + h][below] : 0;
                const int c3 = inI && inJ ? MGcell[i + h][j + h][below] : 0;
                const int c4 = inI ? MGcell[i + h][j][below] : 0;
                if (c1 + c2 + c3 + c4 <= 0) continue;
                const int c = newCoarseCell(f);
                MGcell[i][j][level] = c;
                Ckind[c] = 1;
                for (int child : {c1, c2, c3, c4})
                    if (child > 0) MGLink[child].parent = c;
                MGLink[c] = MGLinkRecord{0, c1, c2, c3, c4};
                Ccelle[c] = Ccelln[c] = 0;
                Ccellw[c] = Ccells[c] = 0;
                if (i - s > 0) {
                    const int n = MGcell[i - s][j][level];
                    if (n != 0 && ((c1 > 0 && MGLink[n].child4 > 0) || (c2 > 0 && MGLink[n].child3 > 0))) {
                        Ccellw[c] = n;
                        Ccelle[n] = c;
                    }
                }
                if (j - s > 0) {
                    const int n = MGcell[i][j - s][level];
                    if (n != 0 && ((c1 > 0 && MGLink[n].child2 > 0) || (c4 > 0 && MGLink[n].child3 > 0))) {
                        Ccells[c] = n;
                        Ccelln[n] = c;
                    }
                }
                Ccellb[c] = Ccellt[c] = 0;
                f = c;
            }
    }
    return f;
}

// Coarse cells of every level linked along the connecting faces of blocks.
void linkAlongConnections() {
    if (!ConnectingSurfaces) return;
    for (int e = 1; e <= NoConnections; ++e) {
        const int face = ConnectingSurfaces[e][0];
        if (face <= 0) continue;
        int c1 = Fcell1[face], c2 = Fcell2[face];
        if (c1 <= 0 || c2 <= 0 || (Ccellb[c1] != 0 && Ccellb[c2] != 0)) continue;
        int* const side1 = sideArray(Ftype1[face]);
        int* const side2 = sideArray(Ftype2[face]);
        for (int step = 1; step < MGLevelCount; ++step) {
            c1 = MGLink[c1].parent;
            c2 = MGLink[c2].parent;
            if (c1 == 0 || c2 == 0) break;
            if (side1) side1[c1] = c2;
            if (side2) side2[c2] = c1;
        }
    }
}

// Coarse cells have only the four links: no side lists of their own.
void clearSideLists(int first, int last) {
    for (int* count : {CnoEast, CnoWest, CnoSouth, CnoNorth})
        if (count)
            for (int c = first; c <= last; ++c) count[c] = 0;
}

}  // namespace

void buildMultigridLevels() {
    if (!MGcell || !MGLink || NoBlocks < 1 || NoBlocks > MaxBlocks) return;
    const int levels = levelCount();
    checkRanges(levels);
    MGLevelCount = levels;
    const int first = NoBlocks + 1;
    MGLevelRecord = first;

    BlockRecord& one = BlockTable[first];
    one.kind = 2;
    one.nested = 0;
    one.active = 0;
    one.surfstart = NoSurfaces + 1;
    one.surfend = NoSurfaces;
    one.pointstart = one.pointend = NoPoints;
    one.cellstart = NoCells + 1;
    const int length = std::max(nk, MGLevelCount) + 2;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) std::fill(MGcell[i][j], MGcell[i][j] + length, 0);
    std::memset(MGLink, 0, sizeof(MGLinkRecord) * static_cast<std::size_t>(std::max(MaxCeller, 1)));

    int f = buildLevelOne(NoCells);
    linkLevelOneAcrossBlocks();
    one.cellend = f;
    one.derived = 2;

    for (int level = 2; level < MGLevelCount; ++level) {
        BlockRecord& r = BlockTable[first + level - 1];
        r.cellstart = f + 1;
        f = buildLevel(level, f);
        r.cellend = f;
        r.kind = 2;
        r.derived = level + 1;
    }
    BlockRecord& lastLevel = BlockTable[first + MGLevelCount - 2];
    if (MGLevelCount > 2 && lastLevel.cellend == lastLevel.cellstart) {
        lastLevel.kind = 0;
        lastLevel.derived = 0;
        --MGLevelCount;
    }
    clearSideLists(NoCells + 1, f);
    linkAlongConnections();

    for (int k = 1; k <= NoBlocks; ++k)
        if (BlockTable[k].jend >= nj)
            fatalLog(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
}
