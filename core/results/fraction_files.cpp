#include "core/results/fraction_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"

#include <cstdio>
#include <string>

namespace {

std::string fracresName() {
    const int part = partitionNumber();
    if (numberedOutput()) return part != 0 ? firstFreeName("fracres.", 5, part, ".new") : firstFreeName("fracres_", 5, 0, ".new");
    return part != 0 ? "fracres.mpi" + std::to_string(part) + ".new" : "fracres.new";
}

// Every digit of a double: the thicknesses and fractions are the bed the
// continued run starts from.
void writeLayer(std::FILE* f, int layer, int b) {
    // A case with fewer layers than the line form writes zeros for the missing one.
    for (int m = 0; m <= nfractions; ++m)
        std::fprintf(f, " %.16e", layer <= Fint(134) ? BSedDistrib[layer][m][b] : 0.0);
}

int bedCellAt(int i, int j) {
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

}  // namespace

void writeFracres(int) {
    FileWriteScope writing;
    CNumericScope numeric;
    const std::string name = fracresName();
    // Whole or not at all: a continuation reads it.
    OutputFile out(name, "w", OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());
    const bool twoLayers = Fint(37) <= 2 || Fint(134) == 2;
    // The multi-layer form also writes the block's edge points (read over on reading).
    const int edge = twoLayers ? 0 : 1;
    for (int blk = 1; blk <= NoBlocks; ++blk) {
        const BlockRecord& block = BlockTable[blk];
        // The bed cells lie in the grid blocks: the depth-averaged layer
        // (F 68 1, 3) and the multigrid levels have no columns of their own,
        // and their records' ranges would write lines of column 0 0 that the
        // reader refuses.
        if (block.kind != 0) continue;
        for (int i = block.istart - edge; i <= block.iend; ++i)
            for (int j = block.jstart - edge; j <= block.jend; ++j) {
                const int b = bedCellAt(i, j);
                std::fprintf(f, "%d %d", i, j);
                if (twoLayers) {
                    writeLayer(f, 1, b);
                    writeLayer(f, 0, b);
                } else {
                    for (int layer = Fint(134) - 1; layer >= 0; --layer) writeLayer(f, layer, b);
                }
                std::fputc('\n', f);
            }
    }
    out.close();
}

int writeFracresEntry() {
    writeFracres(1);
    return 0;
}
