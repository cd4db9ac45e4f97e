/*
 * Writes the grid points of block 1 as text, one line per point with its indices, plan position
 * and bed level. The first file covers the two highest j lines and can add the water level;
 * "koordina.si1" covers the whole block without it. They are written one after the other, so if
 * the first cannot be opened the second is not attempted.
 */
#include "core/results/koordina_file.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/results/output_support.h"

#include <cstdio>
#include <string>

namespace {

// The file, or null after the warning that it cannot be opened.
std::FILE* openedOrWarn(OutputFile& out) {
    // The returned handle still belongs to out and must not be used after out is closed or
    // destroyed.
    if (!out) logPrintf("Warning: cannot open file '%s'\n", out.name().c_str());
    return out.get();
}

void pointLine(std::FILE* f, int i, int j, bool withWater) {
    if (withWater)
        std::fprintf(f, "%d %d %lf %lf %lf %lf\n", i, j, Xgrid[i][j], Ygrid[i][j], zval[i][j][1], zval[i][j][nk]);
    else
        std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, Xgrid[i][j], Ygrid[i][j], zval[i][j][1]);
}

}  // namespace

void writeKoordina() {
    FileWriteScope writing;
    CNumericScope numeric;
    const BlockRecord& block = BlockTable[1];
    const int part = partitionNumber();
    // The partitioned name is the one users' scripts know.
    const std::string name = part != 0 ? "koorina.mpi" + std::to_string(part) + ".new" : "koordina.new";
    OutputFile edge(name, "w");
    std::FILE* f = openedOrWarn(edge);
    if (!f) return;
    const bool withWater = Kint(2, 2) != 1;
    // Grid lines start one before the first cell index, hence istart - 1.
    for (int i = block.istart - 1; i <= block.iend; ++i)
        for (int j = block.jend - 1; j <= block.jend; ++j) pointLine(f, i, j, withWater);
    edge.close();

    OutputFile whole("koordina.si1", "w");
    f = openedOrWarn(whole);
    if (!f) return;
    for (int i = block.istart - 1; i <= block.iend; ++i)
        for (int j = block.jstart - 1; j <= block.jend; ++j) pointLine(f, i, j, false);
    whole.close();
}
