/*
 * Appends one text line of monitored values for the current time, each value computed from the
 * grid and flow arrays at the moment of writing. writeTimeo picks the monitoring period and passes
 * its entries in order to writeEntry, where the letter code selects either a stored value or one
 * of the helpers that sweep the grid. Those helpers share columnSum, which follows the vertical
 * cell links, and the index tests, which keep outdated entries and links from reading past the
 * arrays. Writing is not free of side effects: codes r and o add to running sums, and entries
 * outside the grid are marked as reported.
 */
#include "core/results/timeo_file.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"
#include "core/surface/surface_update.h"
#include "core/surface/weir_factors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Entries already reported as outside the grid in this run.
bool OutsideReported[MaxTimeoPeriods][MaxTimeoEntries] = {};

// Cells are numbered from 1, so this limit is itself a usable index. Taking the smaller of the
// count and the array size keeps a sweep inside the arrays when the two disagree.
int cellLimit() { return std::min(NoCells, cellArrayLimit()); }
bool validCell(int c) { return c >= 1 && c <= cellLimit(); }
// Stricter than storedPoint, as ghost rows are refused. Both tests include zval itself, so a
// caller may index it directly after a true result.
bool validPoint(int i, int j) { return zval && i >= 1 && i <= ni && j >= 1 && j <= nj; }
// Grid points of the structured arrays, ghost rows included.
bool storedPoint(int i, int j) { return zval && i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1; }

// Only the array is tested here; the caller must have checked c with validCell.
double valueOf(const double* a, int c) { return a ? a[c] : 0.0; }

// Walks a column from cell c through `next` (Ccellt up, Ccellb down), summing
// `field`; `cells` gets the number of cells walked. The walk stops after
// cellLimit() steps so that a damaged link cannot loop for ever.
double columnSum(int c, const int* next, const double* field, int* cells = nullptr) {
    const int limit = cellLimit();
    double sum = 0;
    int n = 0;
    // Link 0 marks the end of a column and fails validCell, so a start cell of 0 gives sum 0 and
    // count 0.
    while (validCell(c) && n < limit) {
        sum += field[c];
        ++n;
        c = next[c];
    }
    if (cells) *cells = n;
    return sum;
}

bool columnArraysExist() { return Ccellb && Ccellt && Ckdist; }

// r: mean water depth over the columns.
double meanDepth() {
    if (!columnArraysExist()) return 0;
    const int cells = cellLimit();
    double sum = 0;
    int columns = 0;
    // A cell with nothing below it stands for its column, so each column is counted once. Ckdist
    // counts as half a cell height: two cells with 0.1 and 0.2 give a depth of 2 * 0.3 = 0.6. The
    // mean is over columns, not weighted by their area.
    for (int c = 1; c <= cells; ++c)
        if (Ccellb[c] == 0) {
            sum += 2 * columnSum(c, Ccellt, Ckdist);
            ++columns;
        }
    return columns > 0 ? sum / columns : 0.0;
}

bool validFace(int f) { return f >= 1 && f <= std::min(NoSurfaces, faceArrayLimit()); }

// Sums 300 * Ckinen * face area over the lowest cells; Ckinen 0.01 on an area of 2 adds 6. Cells
// without a valid bottom face are left out.
double bedShearFromK() {
    double sum = 0;
    const int cells = cellLimit();
    for (int c = 1; c <= cells; ++c)
        if (Ccellb[c] == 0 && validFace(Csurfb[c])) sum += 300 * Ckinen[c] * Fareas[Csurfb[c]];
    return sum;
}

// Weight of each column times its surface slope.
double slopeForce() {
    double sum = 0;
    const int cells = cellLimit();
    for (int c = 1; c <= cells; ++c) {
        if (Ccellt[c] != 0 || !validFace(Csurft[c])) continue;
        const int f = Csurft[c];
        // Rounding can leave a unit normal slightly beyond 1, for which acos would return NaN and
        // spoil the whole sum.
        const double nz = std::max(-1.0, std::min(1.0, Fvecz[f]));
        // tan(acos(nz)) turns the vertical part of the normal into a slope: nz = 0.8 gives 0.6 /
        // 0.8 = 0.75, and a level surface with nz = 1 gives 0. With a Ckdist sum of 0.5 and an
        // area of 2 the column adds 19600 * 0.5 * 0.75 * 2 = 14700.
        sum += 19600 * columnSum(c, Ccellb, Ckdist) * std::tan(std::acos(nz)) * Fareas[f];
    }
    return sum;
}

// Bed shear from the logarithmic velocity profile, using the horizontal velocity in the lowest
// cell. Ckdist 0.1 and Croughness 0.3 give ln(10) = 2.303 and a factor of 0.174; at speed 1 over a
// bed area of 2 this adds about 60.
double wallLawShear() {
    if (!Cbedcell || !Barea) return 0;
    double sum = 0;
    const int cells = cellLimit();
    for (int c = 1; c <= cells; ++c) {
        if (Ccellb[c] != 0 || Croughness[c] <= 0) continue;
        const int b = Cbedcell[c];
        if (b < 1 || b > NoBedCells) continue;
        // 30 Ckdist = Croughness makes the log zero: no finite shear there.
        const double logTerm = std::log(30 * Ckdist[c] / Croughness[c]);
        // The finite test also drops a Ckdist of 0, whose logarithm is minus infinity, and a
        // negative one, which gives NaN.
        if (!(std::fabs(logTerm) > 0) || !std::isfinite(logTerm)) continue;
        const double factor = 0.4 / logTerm;
        sum += factor * factor * 1000 * (Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]) * Barea[b];
    }
    return sum;
}

// Pressure gradient along one direction from the neighbours on both sides.
double gradient(int c, int low, int high, double dist) {
    const bool hasLow = validCell(low), hasHigh = validCell(high);
    // With dist as half a cell length, the centres of the two neighbours lie 4 * dist apart when
    // the cells are equally long: pressures 100 and 140 with dist 0.5 give 40 / 2 = 20. With one
    // neighbour the distance is 2 * dist. The caller squares the result, so only its size matters.
    if (hasLow && hasHigh) return (Cpres[high] - Cpres[low]) / (4 * dist);
    if (hasLow) return (Cpres[low] - Cpres[c]) / (2 * dist);
    if (hasHigh) return (Cpres[high] - Cpres[c]) / (2 * dist);
    return 0;
}

// Takes the pressure gradient in the surface cell as valid for its whole column and multiplies its
// size by the column's height and surface area.
double pressureForce() {
    double sum = 0;
    const int cells = cellLimit();
    for (int c = 1; c <= cells; ++c) {
        if (Ccellt[c] != 0 || !validFace(Csurft[c])) continue;
        const double gx = gradient(c, Ccellw[c], Ccelle[c], Cidist[c]);
        const double gy = gradient(c, Ccells[c], Ccelln[c], Cjdist[c]);
        sum += std::sqrt(gx * gx + gy * gy) * 2 * columnSum(c, Ccellb, Ckdist) * Fareas[Csurft[c]];
    }
    return sum;
}

// o: force of the variant, added to its sum; 0 for an unknown variant.
double force(int variant) {
    // Tested once for all variants, so the functions below use these arrays without checks of
    // their own.
    if (!columnArraysExist() || !Fareas || !Csurfb || !Csurft) return 0;
    switch (variant) {
    case 0: return bedShearFromK();
    case 1: return slopeForce();
    case 2: return wallLawShear();
    case 3: return pressureForce();
    default: return 0;
    }
}

void addForce(int variant, double value) {
    switch (variant) {
    case 0: SumShear1 += value; break;
    case 1: SumShear2 += value; break;
    case 2: SumShear3 += value; break;
    case 3: SumShear4 += value; break;
    default: break;
    }
}

// i: mean widest eroded stretch and mean wet width over the i lines of block 1.
void channelWidths(double& eroded, double& wet) {
    eroded = wet = 0;
    if (NoBlocks < 1 || !Xgrid || !Ygrid || !zval) return;
    const BlockRecord& b = BlockTable[1];
    const double limit = Freal(94, 1);
    double erodedSum = 0, wetSum = 0;
    int lines = 0;
    // Lines near both ends of the block are left out: istart 2 and iend 20 give i = 5 to 16.
    for (int i = b.istart + 3; i < b.iend - 3; ++i) {
        double widest = 0, stretch = 0, wetWidth = 0;
        for (int j = b.jstart; j <= b.jend; ++j) {
            // These two corners are diagonal, so when both are stored the other two corners of the
            // cell are as well.
            if (!storedPoint(i - 1, j - 1) || !storedPoint(i, j)) continue;
            // dx and dy add up the differences along both i sides, hence the factor 0.5 below:
            // sides of length 2 along y give dy = 4 and w = 2.
            const double dx = Xgrid[i][j] + Xgrid[i - 1][j] - Xgrid[i][j - 1] - Xgrid[i - 1][j - 1];
            const double dy = Ygrid[i][j] + Ygrid[i - 1][j] - Ygrid[i][j - 1] - Ygrid[i - 1][j - 1];
            const double w = 0.5 * std::sqrt(dx * dx + dy * dy);
            // Mean over the four corners of how far the bed level lies below Surfaces[0]. It stays
            // 0 when that surface does not exist.
            double e = 0;
            if (Surfaces && Surfaces[0])
                for (int di = 0; di <= 1; ++di)
                    for (int dj = 0; dj <= 1; ++dj)
                        e += 0.25 * (Surfaces[0][i - di][j - dj] - zval[i - di][j - dj][1]);
            if (zval[i][j][0] > 0) wetWidth += w;
            if (e > limit) {
                stretch += w;
            } else {
                widest = std::max(widest, stretch);
                stretch = 0;
            }
        }
        erodedSum += widest;
        wetSum += wetWidth;
        ++lines;
    }
    // The tiny term turns 0 / 0 into 0 for a block too short to have any lines, and is lost in
    // rounding otherwise.
    eroded = erodedSum / (lines + 1e-20);
    wet = wetSum / (lines + 1e-20);
}

// m: distance from the constituent's load record to the column with the
// largest mean value, and that mean.
void plume(int constituent, double& distance, double& largest) {
    distance = largest = 0;
    if (constituent < 0 || constituent >= Fint(50) || !Cwq || !Cwq[constituent] || !columnArraysExist() ||
        !Cxcenter || !Cycenter)
        return;
    int reference = 0;
    // The first matching record with a valid first cell wins; the loop stops once reference is
    // set.
    for (int r = 1; r <= 7 && reference == 0; ++r) {
        const PointSourceRecord& rec = PointSourceRecords[r];
        if (rec.constituent == constituent && rec.count > 0 && validCell(rec.cells[0])) reference = rec.cells[0];
    }
    const double* q = Cwq[constituent];
    const int cells = cellLimit();
    int best = 0;
    for (int c = 1; c <= cells; ++c) {
        // The top cell represents the column, and the walk goes down from it. The mean counts
        // cells equally, whatever their height.
        if (Ccellt[c] != 0) continue;
        int n = 0;
        const double sum = columnSum(c, Ccellb, q, &n);
        const double mean = n > 0 ? sum / n : 0.0;
        // Starting from 0 means a column without a positive mean is never chosen, and on a tie the
        // lower cell number stays. Without a chosen column or a load record the distance remains
        // 0.
        if (mean > largest) {
            largest = mean;
            best = c;
        }
    }
    if (best > 0 && reference > 0)
        distance = std::hypot(Cxcenter[best] - Cxcenter[reference], Cycenter[best] - Cycenter[reference]);
}

// a: volume-weighted mean concentrations next to the faces of each group.
void groupConcentrations(std::FILE* f) {
    if (!DischargeGroups || !Fcell1 || !Fcell2 || !Cvol) return;
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        const int faces = std::min(group.surfno, MaxGroupFaces);
        // A group without faces writes nothing, not even its label, so the number of columns
        // depends on the groups in use.
        if (faces <= 0) continue;
        std::fprintf(f, "A %d", g);
        for (int row = 0; row <= nfractions; ++row) {
            const double* conc = Cconc ? Cconc[row] : nullptr;
            double sum = 0, volume = 0;
            for (int k = 0; k < faces && conc; ++k) {
                const int face = group.surflist[k];
                if (!validFace(face)) continue;
                // On a boundary face one side has no cell and holds 0, so the other side is taken.
                const int c = Fcell1[face] != 0 ? Fcell1[face] : Fcell2[face];
                if (!validCell(c)) continue;
                // Volumes 1 and 3 with concentrations 2 and 4 give 14 / 4 = 3.5. A cell that
                // touches several faces of the group is counted once for each.
                sum += Cvol[c] * conc[c];
                volume += Cvol[c];
            }
            std::fprintf(f, " %10.6e", sum / (volume + 1e-30));
        }
        std::fprintf(f, "  ");
    }
}

const double* cellField(char code) {
    switch (code) {
    case 'p': return Cpres;
    case 'u': return Cxvel;
    case 'v': return Cyvel;
    case 'w': return Czvel;
    case 'k': return Ckinen;
    case 'e': return Cepsilon;
    case 'd': return Cgamma;
    default: return nullptr;
    }
}

// The grid was rebuilt since "timei" was read: the entry's place may be gone.
double outside(int period, int e, char code, int number) {
    // The mark belongs to the period and entry position, so the same cell listed in another period
    // is reported again.
    if (!OutsideReported[period][e]) {
        OutsideReported[period][e] = true;
        logPrintf("Warning: timeo entry %c %d is outside the grid, 0 written\n", code, number);
    }
    return 0.0;
}

void writeEntry(std::FILE* f, int period, int e) {
    const TimeoRecord& r = TimeoRecords[period];
    const char code = r.letter[e];
    const int n = r.number[e];
    switch (code) {
    case 'p': case 'u': case 'v': case 'w': case 'k': case 'e': case 'd': case 'q': {
        double v = 0;
        if (!validCell(n)) {
            v = outside(period, e, code, n);
        } else if (code == 'q') {
            // For q the cell is in number and the constituent in index; an unknown constituent
            // writes 0 without a warning.
            const int index = r.index[e];
            if (Cwq && index >= 0 && index < Fint(50)) v = valueOf(Cwq[index], n);
        } else {
            v = valueOf(cellField(code), n);
        }
        std::fprintf(f, "%10.6e ", v);
        break;
    }
    case 'z': case 'h': {
        const int i = r.i[e], j = r.j[e];
        // Level 1 of zval is the bed and level nk the water surface.
        const double v = validPoint(i, j) ? zval[i][j][code == 'z' ? 1 : nk] : outside(period, e, code, n);
        std::fprintf(f, "%10.6e ", v);
        break;
    }
    case 'g': std::fprintf(f, "%lf ", GroupDischarge[1]); break;
    case 's': std::fprintf(f, "%lf ", BedChangeVolume); break;
    case 't': std::fprintf(f, "%10.5le %10.5le ", GroupPressure1, GroupPressure2); break;
    case 'x': std::fprintf(f, "%10.5le ", MaxMassDefect); break;
    case 'y': {
        double first = 0, last = 0;
        if (NoBlocks >= 1) {
            const BlockRecord& b = BlockTable[1];
            // The middle line of the block, by integer division: jend 21 gives j = 11. The first
            // and last points along it supply the two water levels, and a point that is not stored
            // leaves 0.
            const int j = b.jend / 2 + 1;
            if (storedPoint(b.istart - 1, j)) first = zval[b.istart - 1][j][nk];
            if (storedPoint(b.iend, j)) last = zval[b.iend][j][nk];
        }
        std::fprintf(f, "%lf %lf ", first, last);
        break;
    }
    case 'b': std::fprintf(f, "%lf %lf %lf ", BackwaterLevelDrop, WeirFactor, WeirSlopeFactor); break;
    case 'n': std::fprintf(f, "%d ", NoCells); break;
    case 'f':
        // This entry ends the line itself, so entries after it continue on a new line of the file.
        std::fprintf(f, "Cont: B I O R %10.6e %10.6e %10.6e %10.6e\n", BedChangeMass, SedInflowMass, SedOutflowMass,
                     MaxResidual[4]);
        break;
    case 'r': {
        const double depth = meanDepth();
        // Each r entry adds a sample, so two of them in one period count the same depth twice.
        SumDepth += depth;
        ++SumDepthCount;
        std::fprintf(f, "%lf ", depth);
        break;
    }
    case 'o': {
        // For this code the entry's number is the force variant, not a cell.
        const double v = force(n);
        addForce(n, v);
        std::fprintf(f, "%10.5le ", v);
        break;
    }
    case 'i': {
        double eroded = 0, wet = 0;
        channelWidths(eroded, wet);
        std::fprintf(f, "%lf %lf ", eroded, wet);
        break;
    }
    case 'm': {
        double distance = 0, largest = 0;
        plume(n, distance, largest);
        std::fprintf(f, "%10.6e %10.6e ", distance, largest);
        break;
    }
    case 'a': groupConcentrations(f); break;
    default: break;  // c and Q are read for other uses and write nothing
    }
}

}  // namespace

void resetTimeoWarnings() {
    for (auto& period : OutsideReported) std::fill(std::begin(period), std::end(period), false);
}

void writeTimeo() {
    const int periods = std::min(NoTimeoPeriods, MaxTimeoPeriods);
    if (periods <= 0) return;
    FileWriteScope writing;
    CNumericScope numeric;
    OutputFile out("timeo", "a");
    std::FILE* f = out.get();
    if (!f) cannotWrite("timeo");
    int period = 0;
    // The comparison is strict and later records override earlier ones: with start times 0, 100
    // and 200, a stimet of 200 still uses record 1. Record 0 is the fallback and its start time is
    // not looked at.
    for (int p = 1; p < periods; ++p)
        if (TimeoRecords[p].starttime < stimet) period = p;
    std::fprintf(f, "%10.4e ", stimet);
    const int entries = std::max(0, std::min(TimeoRecords[period].count, MaxTimeoEntries));
    for (int e = 0; e < entries; ++e) writeEntry(f, period, e);
    std::fprintf(f, "\n");
    out.close();
}
