#include "core/results/result_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Counts never run past the arrays, whatever a count says.
int cellCount(int n) { return std::max(0, std::min(n, cellArrayLimit())); }
int faceCount(int n) { return std::max(0, std::min(n, faceArrayLimit())); }

// The points of the grid as made: a depth-averaged layer appended after it
// (F 68 1, 3) adds points the result's cells do not use, so that a result
// written under one driver fits the grid of another.
bool layerAfterGrid() {
    return NoBlocks >= 2 && NoBlocks == NoBlocksGenerated + 1 && BlockTable[NoBlocks].kind == 1 &&
           BlockTable[NoBlocks].cellstart == NoCellsGenerated + 1;
}
int pointsAsGenerated() { return layerAfterGrid() ? BlockTable[NoBlocks].pointstart : NoPoints; }

// The depth-averaged layer's own fields after the grid's records: its cells
// ("L", as the C records) and faces ("S", as the F records), numbered as in
// the grid. The hydrostatic driver's layer is not the mean of its columns,
// and a continued run that took it so started its first step from another
// flow than the run that went on without stopping. A reader of a grid
// without the layer stops at the grid's last face record, before these.
void writeLayerRecords(std::FILE* f) {
    if (!layerAfterGrid() || BlockTable[NoBlocks].surfstart != NoSurfacesGenerated + 1) return;
    const BlockRecord& layer = BlockTable[NoBlocks];
    const int lastCell = cellCount(layer.cellend), lastFace = faceCount(layer.surfend);
    for (int n = layer.cellstart; n <= lastCell; ++n) {
        std::fprintf(f, "L %d %.17g %.17g %.17g", n, Cxvel[n], Cyvel[n], Czvel[n]);
        std::fprintf(f, " %.17g %.17g %.17g\n", Ckinen[n], Cepsilon[n], Cpres[n]);
    }
    for (int n = layer.surfstart; n <= lastFace; ++n) std::fprintf(f, "S %d %.17g\n", n, Fflux[n]);
}

// How the flow of these results ended, in words without a record letter.
const char* outcomeWords(FlowOutcome o) {
    switch (o) {
    case FlowOutcome::None: return "no flow computed";
    case FlowOutcome::Running: return "running";
    case FlowOutcome::Converged: return "converged";
    case FlowOutcome::Completed: return "completed";
    case FlowOutcome::NotConverged: return "not converged";
    case FlowOutcome::Diverged: return "diverged";
    case FlowOutcome::StoppedOnError: return "stopped on an error";
    case FlowOutcome::Halted: return "halted";
    case FlowOutcome::StoppedByUser: return "stopped by the user";
    }
    return "running";
}

// 64-bit FNV-1a over the integers given.
struct Fingerprint {
    unsigned long long h = 1469598103934665603ULL;
    void add(long long v) {
        for (int b = 0; b < 8; ++b) {
            h ^= static_cast<unsigned long long>(v >> (8 * b)) & 0xffULL;
            h *= 1099511628211ULL;
        }
    }
};

void writeResultText(std::FILE* f) {
    std::fprintf(f, "%s %lf seconds\n", "", stimet);
    std::fprintf(f, "Results, iter = %d\n", Iter.load());
    std::fprintf(f, "Residuals: %lf %lf %lf %lf %lf %lf\n", MaxResidual[1], MaxResidual[2], MaxResidual[3],
                 MaxResidual[4], MaxResidual[5], MaxResidual[6]);
    std::fprintf(f, "Roughness : %lf\n", Freal(16));
    // What the grid of these results was made with, for a continuation whose
    // start surface gives another largest depth or that runs another driver.
    // The reader skips such lines (no record letter in them).
    std::fprintf(f, "MaxDepth : %.17g\n", MaxDepth);
    std::fprintf(f, "Driver 68 : %d\n", Fint(68));
    // A run that starts from a diverged flow is told so when it reads it.
    std::fprintf(f, "Outcome : %s\n", outcomeWords(lastFlowOutcome()));
    // A file of another grid with the same counts is told by this number.
    std::fprintf(f, "Grid : %llu\n", gridFingerprint(NoCellsGenerated, NoSurfacesGenerated, NoBlocksGenerated));
    std::fprintf(f, "U %d %d %d %d %d %d\n", pointsAsGenerated(), NoCellsGenerated, NoSurfacesGenerated, NoBlocksGenerated,
                 NoBlockConnectionsGenerated, NoConnectionsGenerated);
    std::fprintf(f, " i     u     v     w     k    e     p\n");
    const int cells = cellCount(NoCellsGenerated);
    for (int n = 1; n <= cells; ++n) {
        std::fprintf(f, "C %d %14.8e %14.8e %14.8e", n, Cxvel[n], Cyvel[n], Czvel[n]);
        std::fprintf(f, " %14.8e %14.8e %14.8e\n", Ckinen[n], Cepsilon[n], Cpres[n]);
    }
    const int faces = faceCount(NoSurfacesGenerated);
    for (int n = 1; n <= faces; ++n) std::fprintf(f, "F %d %14.8e\n", n, Fflux[n]);
    writeLayerRecords(f);
}

void writeResultRaw(std::FILE* f) {
    if (cellArrayLimit() < 1 || faceArrayLimit() < 1) return;
    const std::size_t cells = static_cast<std::size_t>(cellCount(NoCells)) + 1;
    for (const double* a : {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Cpres}) std::fwrite(a, sizeof(double), cells, f);
    std::fwrite(Fflux, sizeof(double), static_cast<std::size_t>(faceCount(NoSurfaces)) + 1, f);
    // The grid the values belong to: the raw values alone do not say.
    const long long trailer[3] = {cellCount(NoCells), faceCount(NoSurfaces),
                                  static_cast<long long>(gridFingerprint(NoCells, NoSurfaces, NoBlocks))};
    std::fwrite("KOBRUGRD", 1, 8, f);
    std::fwrite(trailer, sizeof(long long), 3, f);
}

// Whether the bed-cell layers go from the top layer down (multi-layer bed)
// rather than layer 1 then layer 0.
bool allLayersFromTop() { return BlayerTop && Fint(134) > 2 && Fint(37) == 3; }

void writeLayer(std::FILE* f, int layer, int b) {
    for (int m = 0; m <= nfractions; ++m) std::fprintf(f, "%lf ", BSedDistrib[layer][m][b]);
}

}  // namespace

unsigned long long gridFingerprint(int cells, int faces, int blocks) {
    Fingerprint p;
    cells = cellCount(cells);
    blocks = std::max(0, std::min(blocks, MaxBlocks));
    p.add(cells);
    p.add(faces);
    p.add(blocks);
    for (int n = 1; n <= blocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        for (int v : {b.istart, b.iend, b.jstart, b.jend, b.kind, b.cellstart, b.cellend, b.surfstart, b.surfend})
            p.add(v);
    }
    // The lateral links may be cut by the geometry (small faces, F 159); the
    // vertical ones say how many layers each column has, and where.
    auto inside = [cells](int c) { return c >= 1 && c <= cells ? c : 0; };
    if (Ccellb && Ccellt)
        for (int c = 1; c <= cells; ++c) {
            p.add(inside(Ccellb[c]));
            p.add(inside(Ccellt[c]));
        }
    return p.h;
}

void writeResult() {
    FileWriteScope writing;
    CNumericScope numbers;
    const bool raw = Fint(48) == 15;
    std::string name;
    const char* mode = "w";
    const char* failName = nullptr;  // the name the failure reports
    if (Fint(257) == 2) {
        name = "result.csh";
        failName = "result";
    } else if (numberedOutput()) {
        name = firstFreeName("result.", 4, partitionNumber());
        if (raw) mode = "wb";
    } else if (raw) {
        name = "resultb";
        mode = "wb";
        failName = "result";
    } else if (partitionNumber() != 0) {
        name = "result.mpi" + std::to_string(partitionNumber());
    } else {
        name = "result.end";
    }
    // Whole or not at all (a temporary name, then a rename): "resultb" is also
    // the name letter R reads, and a run killed while it wrote a result left
    // a cut file under the name a continuation takes.
    OutputFile out(name, mode, OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) cannotWrite(failName ? failName : name.c_str());
    if (raw)
        writeResultRaw(f);
    else
        writeResultText(f);
    out.close();
}

void writeBedResult() {
    FileWriteScope writing;
    CNumericScope numbers;
    std::string name;
    const int p = partitionNumber();
    if (numberedOutput())
        name = firstFreeName("bedres.", 4, p);
    else
        name = p != 0 ? "bedres.mpi" + std::to_string(p) + ".t" : "bedres.t";
    OutputFile out(name, "w", OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());

    std::fprintf(f, "Results from KOBRU 2, iter = %d\n", Iter.load());
    std::fprintf(f, "K %d %d %d %d %d %22.17lf %d\n", ni, nj, nk, nfractions, NoBedCells, MaxDepth, NoCells);
    for (int n = 1; n <= NoBlocks && n <= MaxBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (b.derived != 0 || b.kind != 0 || checkBlockBounds(b) != 0) continue;
        for (int i = b.istart - 1; i <= b.iend; ++i)
            for (int j = b.jstart - 1; j <= b.jend; ++j)
                std::fprintf(f, "%d %d %6.1lf %20.14lf %20.14lf %lf %lf\n", i, j, zval[i][j][0], zval[i][j][1],
                             zval[i][j][nk], Surfaces[3][i][j], Surfaces[1][i][j]);
    }
    const bool fromTop = allLayersFromTop();
    for (int b = 1; b <= NoBedCells; ++b) {
        const int c = Bcellb[b];
        const double cellRoughness = c >= 0 && c <= NoCells && Croughness ? Croughness[c] : 0.0;
        // The bed roughness and the bed-form height carry on from step to step
        // (F 90, F 103), so a continued run needs every digit of them; the
        // cell's roughness is set again by the next flow.
        std::fprintf(f, "%d %d %.16e %lf %.16e ", b, c, Broughness[b], cellRoughness, Bformheight[b]);
        if (fromTop) {
            for (int layer = Fint(134) - 1; layer >= 0; --layer) writeLayer(f, layer, b);
        } else {
            writeLayer(f, 1, b);
            writeLayer(f, 0, b);
        }
        std::fprintf(f, "\n");
    }
    out.close();
}
