#include "core/morphology/step_sections.h"

#include "core/flow/section_cells.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"

#include <cmath>
#include <utility>

namespace {

// The lowest and highest share of the discharge that the flowing sections
// of block 1 carry, and where. A section whose east faces carry nothing (the
// outlet's, whose water leaves through the group) is none.
struct Shares {
    double low = 1.0, high = 1.0;
    int lowAt = 0, highAt = 0;
    bool any = false;
};

// The shares are signed along the way the block's water goes as a whole (a
// reach may run towards falling i): a section whose water runs back carries
// a share below 0, not the share of its size.
Shares sectionShares(double discharge) {
    Shares s;
    if (!DischargeGroups || NoBlocks < 1 || !zval || !Fflux || !Csurfe || !Ccellt) return s;
    const SectionRange r = blockOneSections(BlockTable[1].istart, BlockTable[1].iend);
    double sums[2] = {0.0, 0.0};  // of the sections that run to rising and to falling i
    auto forFlowingSections = [&](auto visit) {
        for (int i = r.firstI; i <= r.lastI; ++i) {
            const Section section{i, r.j0, r.j1};
            bool flowing = false;
            forSectionCells(section, [&](int c, int) {
                const int f = Csurfe[c];
                if (f >= 1 && f <= NoSurfaces && Fflux[f] != 0.0 && Fcell1[f] != 0 && Fcell2[f] != 0) flowing = true;
            });
            if (flowing) visit(i, sectionSum(section, Csurfe));
        }
    };
    forFlowingSections([&](int, double sum) { sums[sum < 0.0 ? 1 : 0] += std::fabs(sum); });
    const double direction = sums[1] > sums[0] ? -1.0 : 1.0;
    forFlowingSections([&](int i, double sum) {
        const double share = direction * sum / discharge;
        if (!s.any || share < s.low) s.low = share, s.lowAt = i;
        if (!s.any || share > s.high) s.high = share, s.highAt = i;
        s.any = true;
    });
    return s;
}

bool outsideBand(const Shares& s) { return s.low < SectionBandLow || s.high > SectionBandHigh; }

// The share furthest outside the band, and its section.
std::pair<double, int> furthestFromBand(const Shares& s) {
    const bool low = s.low < SectionBandLow, high = s.high > SectionBandHigh;
    const double share = low && (!high || 1.0 - s.low >= s.high - 1.0) ? s.low : s.high;
    return {share, share == s.low ? s.lowAt : s.highAt};
}

double inflowDischarge() {
    const double q = std::fabs(GroupDischarge[1]);
    return q > 0.0 ? q : std::fabs(DischargeGroups[1].discharge);
}

}  // namespace

void StepSectionWatch::afterFlow(int step) {
    if (!DischargeGroups) return;
    const double q = inflowDischarge();
    if (!(q > 0.0)) return;
    const Shares s = sectionShares(q);
    if (!s.any) return;
    ++watched_;
    if (!outsideBand(s)) return;
    ++outside_;
    const auto [share, section] = furthestFromBand(s);
    if (std::fabs(share - 1.0) > std::fabs(furthestShare_ - 1.0)) {
        furthestShare_ = share;
        furthestStep_ = step;
        furthestSection_ = section;
    }
    if (said_) return;
    said_ = true;
    logPrintf("Warning: step %d: the sections of block 1 carry %.3f to %.3f times the inflow's discharge (section i = "
              "%d: %.3f), outside %.2f to %.2f; the sand of the step moves by them, and the bed below a section that "
              "carries too little or too much answers; F 413 1 holds every section at the discharge for the sand. "
              "Said once, the end of the run counts the steps\n",
              step, s.low, s.high, section, share, SectionBandLow, SectionBandHigh);
}

void StepSectionWatch::writtenFlow(int lastStep) const {
    if (!DischargeGroups || lastStep < 1) return;
    const double q = inflowDischarge();
    if (!(q > 0.0)) return;
    const Shares s = sectionShares(q);
    if (!s.any || !outsideBand(s)) return;
    const auto [share, section] = furthestFromBand(s);
    logPrintf("Warning: the flow written at the end, that of step %d, was carried onto the grid the step's bed change "
              "left without being solved on it: there its sections of block 1 carry %.3f to %.3f times the inflow's "
              "discharge (section i = %d: %.3f), outside %.2f to %.2f: the step moved the bed or the water surface "
              "there further than its flow followed (a column fallen dry); a run continued from these files solves "
              "the flow on that grid at its first step\n",
              lastStep, s.low, s.high, section, share, SectionBandLow, SectionBandHigh);
}

void StepSectionWatch::endRun() const {
    if (outside_ == 0) return;
    logPrintf("Sections of the sediment steps: in %d of %d steps a section of block 1 carried a share of the inflow's "
              "discharge outside %.2f to %.2f, the furthest %.3f (step %d, section i = %d)\n",
              outside_, watched_, SectionBandLow, SectionBandHigh, furthestShare_, furthestStep_, furthestSection_);
}
