// The bed roughness of a sediment run's first step: the rules' roughness on
// the first flow against the one that flow took (first_step_roughness.h).
#include "core/morphology/first_step_roughness.h"

#include "core/grid/cell_walks.h"
#include "core/model/bed_roughness.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/params_snmiq.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/bed_concentration.h"
#include "core/sediment/transport_formulas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool rulesSetRoughness() {
    const int f90 = Fint(90);
    return f90 >= 2 && f90 <= 6 && Fint(111) == 0 && Broughness && Bformheight && Bcellb && Croughness && Ckinen;
}

// Whether the flow's initialisation takes a bed cell's roughness as the bed's
// own; where it does not, the cell flows on F 16.
bool ownRoughness(double bedRoughness) { return bedRoughness > 1e-10 && std::isfinite(bedRoughness); }

double flowTakes(double bedRoughness) {
    return std::max(ownRoughness(bedRoughness) ? bedRoughness : Freal(16), MinBedRoughness);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Entries of arrays a trial call of the bed concentration sets or touches,
// to be put back after it.
class KeptArrays {
public:
    void keep(double* array, int from, int to) {
        if (array) kept_.push_back({array, from, std::vector<double>(array + from, array + to + 1)});
    }
    // d90, the bed concentrations of every size and the turbulent energy,
    // which the shear options of the bed concentration (F 320, F 512) change
    // in place for bottom cells, F 512 by adding to it.
    void keepBedConcentrationOutputs(int first, int last) {
        keep(Bd90, first, last);
        const int sizes = std::min(nfractions, MaxSedimentFractions);
        for (int k = 1; Bconc && k <= sizes; ++k) keep(Bconc[k], first, last);
        keep(Ckinen, 0, NoCells);
    }
    void putBack() const {
        for (const Kept& k : kept_) std::copy(k.values.begin(), k.values.end(), k.array + k.from);
    }

private:
    struct Kept {
        double* array;
        int from;
        std::vector<double> values;
    };
    std::vector<Kept> kept_;
};

}  // namespace

OwnBedRoughness compareOwnBedRoughness() {
    OwnBedRoughness r;
    if (!rulesSetRoughness()) return r;
    const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
    if (last < first) return r;
    // The wet bed cells whose flow took F 16: the bed has no roughness of its
    // own yet. A bed that has one (read back from "bedres", a run continued)
    // flowed on it, as every later step flows on the roughness of the step
    // before; it is not looked at again.
    std::vector<int> onF16;
    for (int b = first; b <= last; ++b)
        if (isCell(Bcellb[b]) && !ownRoughness(Broughness[b])) onF16.push_back(b);
    if (onF16.empty()) return r;

    KeptArrays kept;
    kept.keep(Bformheight, first, last);
    kept.keepBedConcentrationOutputs(first, last);
    const std::vector<double> flowRoughness(Broughness + first, Broughness + last + 1);

    if (Fletter(10) == 'R')
        concRijn();
    else
        transportFormula();

    std::vector<double> took, own;
    for (int b : onF16) {
        const double was = Croughness[Bcellb[b]], now = flowTakes(Broughness[b]);
        took.push_back(was);
        own.push_back(now);
        const double factor = was > 0 ? std::max(now / was, was / now) : OwnRoughnessTolerance * 2;
        if (factor > OwnRoughnessTolerance) ++r.changed;
        r.largestFactor = std::max(r.largestFactor, factor);
    }
    r.wetBedCells = static_cast<int>(took.size());
    r.flowMedian = median(took);
    r.ownMedian = median(own);

    kept.putBack();
    if (!r.recompute()) std::copy(flowRoughness.begin(), flowRoughness.end(), Broughness + first);
    return r;
}

double ownBedRoughnessTaken() {
    const int f90 = Fint(90);
    if (f90 < 2 || f90 > 6 || !Croughness || !Bcellb) return 0;
    const double f16 = std::max(Freal(16), MinBedRoughness);
    const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
    std::vector<double> taken;
    bool other = false;
    for (int b = first; b <= last; ++b) {
        if (!isCell(Bcellb[b])) continue;
        const double ks = Croughness[Bcellb[b]];
        taken.push_back(ks);
        other = other || std::max(ks / f16, f16 / ks) > OwnRoughnessTolerance;
    }
    return other ? median(taken) : 0;
}

void logOwnBedRoughness(const OwnBedRoughness& r, int passes, double residual) {
    logPrintf("Step 1: the bed roughness of F 90 %d (median %.4g m) is not the one the flow of the step was computed "
              "with (median %.4g m: F 16's or W 1's, the bed having no roughness of its own yet) in %d of %d wet bed "
              "cells, by up to %.3g times; the flow of step 1 was computed again on the bed's own roughness before "
              "the sediment met the bed, %d times %d iterations (F 33), to the largest residual %.2e (F 54 %g)\n",
              Fint(90), r.ownMedian, r.flowMedian, r.changed, r.wetBedCells, r.largestFactor, passes, Fint(33, 2),
              residual, Freal(54));
}

bool primeFirstStepBedForms() {
    if (Fletter(10) != 'R' || Fint(111) != 0 || Fint(103) == 2) return false;
    const int f172 = Fint(172, 1);
    if (!(Fint(60, 1) == 1 || (f172 >= 1 && f172 <= 3))) return false;
    if (!Bformheight || !Bcellb || !Ckinen) return false;
    const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
    if (last < first) return false;
    for (int b = first; b <= last; ++b)
        if (isCell(Bcellb[b]) && Bformheight[b] != 0) return false;

    // Everything else the call sets or touches is put back: the step's own
    // call computes it on the forms.
    KeptArrays kept;
    kept.keep(Broughness, first, last);
    kept.keepBedConcentrationOutputs(first, last);
    concRijn();
    kept.putBack();
    return true;
}
