// The first step of a sediment run on the run's own bed roughness and bed forms.
//
// A sediment run goes on from a flow computed on the flow run's roughness
// (F 16 or W 1's Strickler value), while F 90 2 to 6 give the bed the
// roughness of the bed-form rules, which the bed concentration sets after the
// flow of each step. The first step's exchange would then take the shear of
// a bed the run does not have: on a gravel reach whose flow took Strickler 30
// (ks 0.42 m) where the bed's rule gives 3 d90 (24 mm), the two-hour load
// moved by -3.5 % and +7 % at half and double the time step
// (docs/first-sediment-case.md, gravel). So after the first step's flow the
// rules are applied once on that flow; where they give the bed another
// roughness the run computes the flow of step 1 again on it, until it has
// settled, before the sand meets the bed, and says so in the log. Only bed
// cells without a roughness of their own (whose flow took F 16) are looked
// at: a run that continues a sediment run has its bed's roughness from
// "bedres", flows on it as every later step flows on the roughness of the
// step before, and ends where the run that did not stop ends.
#pragma once

struct OwnBedRoughness {
    int wetBedCells = 0;  // wet bed cells whose flow took F 16
    int changed = 0;      // of them, those whose roughness changes by more than the tolerance
    double flowMedian = 0, ownMedian = 0;  // m: the roughness the flow took, the one the rules give
    double largestFactor = 1;              // the largest change, as a factor (at least 1)
    bool recompute() const { return changed > 0; }
};

// A bed roughness that changes by more than this factor asks for the flow
// again: a tenth changes the log-law shear of a bottom cell by 2 to 4 %.
constexpr double OwnRoughnessTolerance = 1.1;

// After the flow of the first step: for the wet bed cells without a
// roughness of their own, the bed roughness the rules of F 90 give on that
// flow (the bed concentration of F 10 run once) against the roughness of the
// lowest cell that the flow took. The bed-form heights, d90, the bed
// concentrations and the turbulent energy the rules set or touch are put
// back, so the step computes them as it always does; the bed roughness keeps
// the rules' value when the flow is to be computed again (its initialisation
// takes it), else it is put back too. Nothing is run (all counts 0) when
// every wet bed cell has a roughness of its own, without F 90 2 to 6, with
// F 111, or without the bed arrays.
OwnBedRoughness compareOwnBedRoughness();

// The flow of step 1 on the bed's own roughness is computed again, F 33's
// inner iterations at a time, until its largest residual falls below F 54 or
// stops falling, for at most this many iterations. A guide reach whose bed
// roughness drops 240 times settles in 390 iterations (13 times 30, or 96
// times 3).
constexpr int MaxOwnRoughnessIterations = 1000;

// The log line of a first step whose flow was computed again: passes times,
// ending with the largest residual given.
void logOwnBedRoughness(const OwnBedRoughness& r, int passes, double residual);

// After the first step's flow, for the start-surface warning: the median
// roughness of the wet bottom cells when, with F 90 2 to 6, they took the
// bed's own roughness (the rules', or a bed file's) other than F 16's by more
// than the tolerance; 0 otherwise. Such a flow asks for other water levels
// than the flow on F 16 (or W 1) that the surface was computed with.
double ownBedRoughnessTaken();

// The bed-form heights the bed concentration of F 10 R reads (its reference
// level with F 60 1, the form factor of its shear with F 172 1 to 3) are the
// ones its call before left, and a run's first call finds none (0): its first
// step took up the sand of a flat bed, every later step that of the forms
// its flow sets. A 160 m reach from clear water with 0.8 mm sand (F 60 1)
// then let out 31 % of a later step's sand in its first, whatever the step,
// and its 20 minutes' load moved by +3.6 % and -7.3 % at half and double the
// step. So before the first step's bed concentration, where the bed has no
// forms yet (every wet bed cell's height 0: no "bedres" gave them), it is run
// once on the step's flow and only the heights it sets are kept. Not with F
// 103 2, whose heights grow in time from the bed the run starts on, nor with
// F 111. True when it ran.
bool primeFirstStepBedForms();
