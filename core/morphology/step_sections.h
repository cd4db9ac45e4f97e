// The discharge the cross-sections of block 1 carry after the flow of each
// step of a sediment run under the depth-averaged drivers (F 68 1, 3). Their
// sand moves by those sections' face fluxes: a section that carries less or
// more than the inflow's discharge moves less or more sand than the river
// would, and the bed below or above it answers. The 3D faces between two
// columns carry what the layer's face between them carries, so the sections
// carry what the layer's do; where a step's layer flow does not carry the
// discharge (a time step whose inner iterations leave it short of its
// criterion while the bed moves), the log names the step once, with the
// section and the remedy, and the end of the run counts such steps. The flow
// the run writes at its end, carried onto the grid of the last bed change,
// is held to the same band under every driver. Reads only.
#pragma once

// The band, as a share of the discharge, that the sections of a step keep.
constexpr double SectionBandLow = 0.96, SectionBandHigh = 1.04;

class StepSectionWatch {
public:
    // After the flow of every step whose flow was computed; watches only the
    // steps of the depth-averaged drivers.
    void afterFlow(int step);
    // The flow the run writes: the last step's, carried onto the grid its bed
    // change left. A warning when its sections leave the band there (a bed
    // or surface that moved far in that step), under every driver.
    void writtenFlow(int lastStep) const;
    // The end of the run: a line when some step left the band.
    void endRun() const;
    // Steps watched, and those whose sections left the band.
    int watchedSteps() const { return watched_; }
    int outsideSteps() const { return outside_; }

private:
    int watched_ = 0, outside_ = 0;
    bool said_ = false;
    int furthestStep_ = 0, furthestSection_ = 0;
    double furthestShare_ = 1.0;
};
