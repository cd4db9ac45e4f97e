// Moving the soil of the slide block. slideMovement computes the block's
// soil as a flow of its own (slide mode, its own time step) and lets its top
// follow; blockSlides moves each listed slide as a rigid body at a velocity
// from its driving force in excess of friction and cohesion, limited to one
// column width or the slide's thickness per time step.
#include "core/morphology/slides.h"

#include "core/flow/face_fluxes.h"
#include "core/flow/flow_drivers.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/groundwater.h"
#include "core/results/output_files.h"
#include "core/surface/surface_tfs.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double Tiny = 1e-20;

[[noreturn]] void wrongLayout() { fatalLog(-4, "Error in slide movement: the slide block must be block record 2\n"); }

// The last block record whose `slide` field is above 0, 0 when none.
int movingBlock() {
    for (int b = std::min(NoBlocks, MaxBlocks); b >= 1; --b)
        if (BlockTable[b].slide > 0) return b;
    return 0;
}

int listedSlides() {
    int n = 0;
    while (n < MaxListedSlides && BVal[n] > 0) ++n;
    return n;
}

// Velocity of each listed slide's soil along i and j, before the face
// normals turn it into x and y: the excess driving force times h / viscosity.
struct SlideDrive {
    double ei, ej;  // excess driving force per unit area along i and j (Pa)
    double h;       // mean thickness (m)
    double vmax;    // largest speed (m/s)
};
std::vector<SlideDrive> Drives;

double faceNx(int f) { return isFace(f) ? Fvecx[f] : 0.0; }
double faceNy(int f) { return isFace(f) ? Fvecy[f] : 0.0; }

void setDrives(int listed) {
    if (static_cast<int>(Drives.size()) < listed) Drives.resize(static_cast<std::size_t>(listed));
    const double dt = Freal(17);
    for (int k = 0; k < listed; ++k) {
        SlideDrive& d = Drives[k];
        const double Ei = SlideGravityI[k] + SlideGroundwaterI[k], Ej = SlideGravityJ[k] + SlideGroundwaterJ[k];
        const double D = std::hypot(Ei, Ej), R = SlideFriction[k] + SlideCohesion[k];
        const double f = std::max((D - R) / (D + Tiny), 0.0);
        d.ei = f * Ei;
        d.ej = f * Ej;
        d.h = SlideThickness[k];
        const int b = BVal[k];
        const int c = b >= 1 && b <= NoBedCells ? Bcellb[b] : 0;
        const double reach = isCell(c) ? std::min({Cidist[c], Cjdist[c], d.h}) : 0.0;
        // A steady case has no step to limit the speed by.
        d.vmax = dt > 0 ? reach / dt : std::numeric_limits<double>::infinity();
    }
}

// The moving cell of every column of a listed slide takes the velocity of its slide.
void moveSlides(const BlockRecord& r, int listed) {
    const double mu = Freal(236, 2);
    indexSlideList();
    setDrives(listed);
    for (int l = std::max(r.bedstart, 1); l <= std::min(r.bedend, NoBedCells); ++l) {
        const int k = Bslideflag[l] > 0 ? slideListPosition(Bslideflag[l]) : -1;
        const int c = Bcellb[l];
        if (k < 0 || k >= listed || !isCell(c)) continue;
        const SlideDrive& d = Drives[k];
        const int m = isCell(Ccellt[c]) ? Ccellt[c] : c;
        const double east = faceNx(Csurfe[m]) + faceNx(Csurfw[m]), north = faceNx(Csurfs[m]) + faceNx(Csurfn[m]);
        const double eastY = faceNy(Csurfe[m]) + faceNy(Csurfw[m]), northY = faceNy(Csurfs[m]) + faceNy(Csurfn[m]);
        const double u = std::clamp(-0.5 * (east * d.ei + north * d.ej) * d.h / mu, -d.vmax, d.vmax);
        const double v = std::clamp(-0.5 * (eastY * d.ei + northY * d.ej) * d.h / mu, -d.vmax, d.vmax);
        Cxvel[m] = u;
        Cyvel[m] = v;
        Czvel[m] = -0.5 * (faceNx(Csurfb[m]) * u + faceNy(Csurfb[m]) * v);
    }
}

double now(bool timing) { return timing ? omp_get_wtime() : 0.0; }

}  // namespace

int slideMovement() {
    const bool timing = Fletter(1) == 'P';
    ActivityText.set("Slide movement");
    const int block = movingBlock();
    if (block == 0) {
        logPrintf("Error: Tried to compute sand slide in block %d, which is not prepared for slides\n\n", 0);
        return -1;
    }
    if (block != 2 || !slideBlockLayoutOk()) wrongLayout();

    const double savedTime = stimet, savedStep = Freal(17);
    const int savedInner = Fint(33, 2);
    if (Fint(326, 2) > 0) {
        Fint(33, 2) = Fint(326, 2);
        Freal(17) = Freal(326, 1);
    }
    const BlockRecord& r = BlockTable[block];
    if (Fint(37) == 0) {
        BlockGroup[1] = 0;
        Gint(25) = block;
        BlockGroup[block] = 1;
    } else {
        CellFirst = r.cellstart + (Fint(339) > 0 ? r.bedend - r.bedstart : 0);
        CellLast = r.cellend;
        FaceFirst = r.surfstart;
        FaceLast = r.surfend;
    }

    SlideMode = 1;
    const double flowStart = now(timing);
    WaterSolve();
    const double flowEnd = now(timing);
    surface_tfs(0, 2);
    SlideMode = 0;
    const double surfaceEnd = now(timing);
    double groundwaterTime = 0, locationTime = 0;
    if (Fint(289, 1) == 4) {
        if (Fint(262, 1) == 2) groundwater();
        const double locationStart = now(timing);
        ComputeSlideLocation();
        groundwaterTime = locationStart - surfaceEnd;
        locationTime = now(timing) - locationStart;
    }

    Freal(17) = savedStep;
    Fint(33, 2) = savedInner;
    stimet = savedTime;
    if (timing)
        logPrintf("Slides time: WaterSolve: %lf, SurfceTFS: %lf, Groundwater: %lf, SlideLocation: %lf seconds\n",
                  flowEnd - flowStart, surfaceEnd - flowEnd, groundwaterTime, locationTime);

    if (ErrorBreak == 1) {
        WriteReason.set("Written from morphology due to error");
        writeOutputFiles();
        return -1;
    }
    ActivityText.set("End slide movement");
    return 0;
}

int blockSlides() {
    if (!slideBlockLayoutOk()) wrongLayout();
    if (!(Freal(236, 2) > 0))
        fatalLog(-1, "Error for F 236 in control: block slides need a positive viscosity (second value)\n");

    for (int k = 0; k < MaxListedSlides && BVal[k] > 0; ++k)
        SlideGravityI[k] = SlideGravityJ[k] = SlideGroundwaterI[k] = SlideGroundwaterJ[k] = 0;
    if (Fint(262, 1) == 2) groundwater();
    ComputeSlideLocation();

    generateGrid();
    metric();
    BedMake();

    const BlockRecord& r = BlockTable[2];
    for (int c = std::max(r.cellstart, 1); c <= std::min(r.cellend, NoCells); ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 0;
    moveSlides(r, listedSlides());

    const double savedF21 = Freal(21);
    Freal(21) = 0.0;
    faceFluxes(r.surfstart, r.surfend);
    Freal(21) = savedF21;

    surface_tfs(0, 2);
    return 0;
}
