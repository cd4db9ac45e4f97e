/*
 * Reports on a run that has diverged. Residuals and the state of the cell with the largest defect
 * go to the log first, then result files are written from the arrays as they stand, and last the
 * face tables are checked. The log part only reads the shared run state, while the later part
 * changes it: it sets option flags and may extend the export variable list, and neither is put
 * back afterwards. Only the status text is restored.
 */
#include "core/results/residual_diagnostics.h"

#include "core/grid/grid_checks.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/continuity_defect.h"
#include "core/model/log.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/alldata.h"
#include "core/results/output_files.h"
#include "core/results/output_support.h"
#include "core/results/unstruc_file.h"

#include <cstddef>
#include <string>

namespace {

// Highest index the named unstructured array holds; -1 when it does not exist.
int lastIndex(const char* name) {
    std::size_t extents[4] = {};
    // Subtracting 1 from an unsigned extent of 0 would wrap around, so an empty array is caught
    // here and also reports -1.
    if (unstructuredArrayExtents(name, extents) < 1 || extents[0] < 1) return -1;
    return static_cast<int>(extents[0] - 1);
}

// Any index the array cannot hold reads element 0 instead.
int held(int index, int last) { return index >= 0 && index <= last ? index : 0; }

// A null array reads as zero, so an unallocated table gives zeros in the log. The index is not
// checked here; callers pass it through held first.
double at(const double* a, int index) { return a ? a[index] : 0.0; }
int at(const int* a, int index) { return a ? a[index] : 0; }

void logLines() {
    LogScope log;
    log.printf("Iter: %d, Resid: %8.2le %8.2le %8.2le %8.2le %8.2le %8.2le\n", Iter.load(), MaxResidual[1],
               MaxResidual[2], MaxResidual[3], MaxResidual[4], MaxResidual[5], MaxResidual[6]);
    const int cells = lastIndex("Cxvel"), faces = lastIndex("Fareas");
    // Without velocity arrays there is no cell to describe, so the short form is logged with zero
    // velocities.
    if (cells < 0) {
        log.printf("Cont: %14.8e, DefMax: %4.8e, U,V,W(%d): %14.8e %14.8e %14.8e\n", Cont, DefMax, DefMaxCell, 0.0,
                   0.0, 0.0);
        log.printf("Please look at the ParaView2.vtk file to find out where the problem is\n\n");
        return;
    }
    // The cell the monitor left; one outside the arrays reads element 0.
    const int c = held(DefMaxCell, cells);
    // The number printed is the raw DefMaxCell, while the velocities come from c. With cells = 99
    // and DefMaxCell = 120, the line shows 120 but the values of element 0.
    log.printf("Cont: %14.8e, DefMax: %4.8e, U,V,W(%d): %14.8e %14.8e %14.8e\n", Cont, DefMax, DefMaxCell, Cxvel[c],
               Cyvel[c], Czvel[c]);
    if (Bkooi && Bkooj) {
        const int b = held(at(Cbedcell, c), lastIndex("Bkooi"));
        log.printf("Largest residual is in cell b=%d, c=%d, i=%d, j=%d\n", b, DefMaxCell, Bkooi[b], Bkooj[b]);
    }
    log.printf("Please look at the ParaView2.vtk file to find out where the problem is\n\n");
    if (Freal(17) > 1e-8) {
        log.printf("Time: %lf seconds\n", stimet);
        // Stops at the first group without a positive discharge, so later groups are not listed
        // even if they have one.
        for (int g = 1; g <= 9 && GroupDischarge[g] > 0; ++g)
            log.printf("Water discharge (l/s), group %d: %lf\n", g, GroupDischarge[g]);
    }
    log.printf("Debugging information: Cell height: %lf meters\n", 2 * at(Ckdist, c));
    log.printf("Horizontal cell distances: %lf %lf meters\n", 2 * at(Cidist, c), 2 * at(Cjdist, c));
    log.printf("Roughness %lf meters, Neighbour cells (wsentb): %d %d %d %d %d %d\n", at(Croughness, c),
               at(Ccellw, c), at(Ccells, c), at(Ccelle, c), at(Ccelln, c), at(Ccellt, c), at(Ccellb, c));
    // Goes from cell to face number to area, with the face number bounded by the size of Fareas.
    auto area = [faces](const int* side, int cell) { return faces < 0 ? 0.0 : at(Fareas, held(at(side, cell), faces)); };
    log.printf("Neighbour areas (wsen): %lf %lf %lf %lf\n", area(Csurfw, c), area(Csurfs, c), area(Csurfe, c),
               area(Csurfn, c));
    const int bed = faces < 0 ? 0 : held(at(Csurfb, c), faces);
    log.printf("Bed surface vector components: %lf %lf %lf\n", at(Fvecx, bed), at(Fvecy, bed), at(Fvecz, bed));
    log.printf("Bed area components: %lf %lf %lf\n", at(Fax, bed), at(Fay, bed), at(Faz, bed));
}

// Gint(24) is both the entry count and the next free index, so it is raised only after the entry
// is filled.
void appendExportVariable(char letter, int level) {
    ExportVariable& v = ExportVariables[Gint(24)];
    v.letter = letter;
    v.level = level;
    v.size = 0;
    v.subcode = 0;
    ++Gint(24);
}

}  // namespace

void residualDiagnostics() {
    // The status keeps telling that the run diverged, not that files were written.
    const std::string status = StatusText.get();
    logLines();
    // This pass runs before the export list and Fint(48) are changed below, so it writes with the
    // run's own settings.
    if (Fint(257) > 0) {
        Fint(257) = 2;  // the grid goes to "unstruc.dbg"
        writeUnstruc();
        writeAlldata();
        writeOutputFiles();
    }
    // The plan-view file shows the diagnostic letters from here on.
    if (Gint(24) <= 0) {
        // A negative count would index before the list, so it is zeroed before the nine letters
        // take entries 0 to 8.
        Gint(24) = 0;
        for (char letter : {'y', 'v', 'm', 'p', 's', 'u', 'w', 'i', 'z'}) appendExportVariable(letter, 0);
    }
    // Two entries are added, so a count of 294 fills 294 and 295 and ends at 296.
    if (Fint(153) == 1 && Gint(24) <= 294) {
        appendExportVariable('R', 1);
        appendExportVariable('K', 1);
    }
    Fint(48) = 91;
    writeOutputFiles();
    checkFaceTables();
    // Puts back the copy taken on entry, after the last call that could have replaced the text.
    StatusText.set(status);
}
