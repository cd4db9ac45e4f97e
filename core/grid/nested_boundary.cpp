/*
 * Walks the columns of each nested block from the bed cell upwards, records the block-edge faces
 * that have no neighbour, and can later compact that list; a separate pass recodes triangle cells
 * from their neighbours' codes. The list is three parallel arrays that share the count
 * NoInterfaceFaces. Listing restarts that count, so entries of a block can only be dropped after
 * it. Listing and recoding both read the cell neighbour arrays, which must be filled first.
 */
#include "core/grid/nested_boundary.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

namespace {

// Appends one entry; false when the list is full (the caller stops).
bool appendInterface(int c, int face, int block) {
    // Index 0 is not an entry, so F 65 4th elements hold F 65 4th - 1 entries.
    if (NoInterfaceFaces >= Fint(65, 4) - 1) {
        logPrintf("Error: nested-block interface list is full. Increase the 4th integer on the F 65 data set\n");
        return false;
    }
    ++NoInterfaceFaces;
    InterfaceCell[NoInterfaceFaces] = c;
    InterfaceFace[NoInterfaceFaces] = face;
    InterfaceBlock[NoInterfaceFaces] = block;
    return true;
}

}  // namespace

int listNestedBoundaryCells() {
    NoInterfaceFaces = 0;
    const bool westOnly = Fint(280) == 3;
    const bool tops = Fint(241) == 1;
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.nested <= 0) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j)
                for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) {
                    // Interior cells are marked too, and the mark is set before any append can
                    // fail.
                    Ckind[c] = 2;
                    // Position and missing neighbour must both hold, so an edge cell joined to
                    // another cell is not listed. One cell can give several entries: in a block
                    // one column wide (istart equal to iend) it can be listed for both east and
                    // west.
                    if (!westOnly && i == r.iend && Ccelle[c] == 0 && !appendInterface(c, Csurfe[c], b)) return -46;
                    if (!westOnly && j == r.jstart && Ccells[c] == 0 && !appendInterface(c, Csurfs[c], b)) return -46;
                    if (i == r.istart && Ccellw[c] == 0 && !appendInterface(c, Csurfw[c], b)) return -46;
                    if (!westOnly && j == r.jend && Ccelln[c] == 0 && !appendInterface(c, Csurfn[c], b)) return -46;
                    // No position test is needed here: the cell without a cell above is the one
                    // that ends the column walk, so each column that has cells gives one top
                    // entry.
                    if (tops && Ccellt[c] == 0 && !appendInterface(c, Csurft[c], b)) return -46;
                }
    }
    return 0;
}

int dropRefinedBlockEntries() {
    if (RefinedBlock < 1 || RefinedBlock > NoBlocks || !InterfaceFace || !InterfaceCell || !InterfaceBlock) return 0;
    const int entries = std::min(NoInterfaceFaces, Fint(65, 4) - 1);
    int kept = 0;
    for (int e = 1; e <= entries; ++e) {
        if (InterfaceBlock[e] == RefinedBlock) continue;
        ++kept;
        // Compacting in place is safe because kept never exceeds e, so no unread entry is
        // overwritten. With RefinedBlock 2 and entries of blocks 2, 3, 2, 5, the list becomes 3, 5
        // and 2 is returned.
        InterfaceCell[kept] = InterfaceCell[e];
        InterfaceFace[kept] = InterfaceFace[e];
        InterfaceBlock[kept] = InterfaceBlock[e];
    }
    const int dropped = entries - kept;
    NoInterfaceFaces = kept;
    return dropped;
}

void markCornerCells() {
    const int option = Fint(235);
    if (option < 1 || option > 30) return;
    // A missing neighbour (0) has code 0, so it never matches and is never written.
    auto code = [](int x) { return x > 0 ? Ctrekant[x] : 0; };
    // New codes are 5 or higher and the tests look only for 1 to 4, so a recoded cell is never
    // claimed by a second group.
    for (int c = 1; c <= NoCells; ++c) {
        if (Ctrekant[c] == 1) {
            const int e = Ccelle[c], n = Ccelln[c];
            // The double match must be tested first, or the east-only branch would take the cell
            // and leave the north one unchanged.
            if (code(e) == 2 && code(n) == 4) {
                Ctrekant[c] = 13;
                Ctrekant[e] = 14;
                Ctrekant[n] = 24;
            } else if (code(e) == 2) {
                Ctrekant[c] = 5;
                Ctrekant[e] = 6;
            } else if (code(n) == 4) {
                // The diagonal cell is reached through the north neighbour; with code 3 it makes a
                // group of three, 23, 22 and 21.
                const int ne = Ccelle[n];
                if (code(ne) == 3) {
                    Ctrekant[c] = 23;
                    Ctrekant[n] = 22;
                    Ctrekant[ne] = 21;
                } else {
                    Ctrekant[c] = 12;
                    Ctrekant[n] = 11;
                }
            }
        } else if (Ctrekant[c] == 3) {
            const int s = Ccells[c], w = Ccellw[c];
            if (code(s) == 2 && code(w) == 4) {
                Ctrekant[c] = 19;
                Ctrekant[s] = 18;
                Ctrekant[w] = 20;
            } else if (code(s) == 2) {
                // Mirror case: the diagonal cell is reached through the south neighbour and must
                // still hold code 1.
                const int ws = Ccellw[s];
                if (code(ws) == 1) {
                    Ctrekant[c] = 17;
                    Ctrekant[s] = 16;
                    Ctrekant[ws] = 15;
                } else {
                    Ctrekant[c] = 8;
                    Ctrekant[s] = 7;
                }
            } else if (code(w) == 4) {
                Ctrekant[c] = 9;
                Ctrekant[w] = 10;
            }
        }
    }
}
