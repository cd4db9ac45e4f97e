// Monitoring outputs of the sediment run: the braiding index and thalweg of
// block 1 ("braided", "thalweg"), the bed-movement and secondary-current
// histories (Surfaces fields 5 and 6), the sediment mass budget of each
// cross-section ("profiles") and the vertical profiles summed at the interpol
// points for the point results. All run in the computation thread.
#pragma once

// Kept by braidingIndex for the program run: the index of its previous call
// and the sums of the index over the periods [0, 252000), [252000, 504000)
// and beyond (replaced by their averages once, at 756000 s).
extern double BraidingPrevious, BraidingSum1, BraidingSum2, BraidingSum3;

// Grid line i of each interpol point's profile column (i, 2); 0 when the
// point lies outside the grid lines and gets no profile.
constexpr int MaxProfileLines = 100;
extern int ProfileLine[MaxProfileLines];

// Counts the flowing channels across each grid line of block 1 from the
// F 368 first line on, appends the fractions to "braided" and, with
// F 378 >= 1, the thalweg to "thalweg". Ends the process with -1 when one of
// the files cannot be opened. Halts the computation thread (PauseFlag 111)
// when the river has stopped flowing after the tenth step.
void braidingIndex();

// One step of the bed-movement history (field 5: weighted mean, or sum with
// F 404 (1st) 5) and of the signed angle between the bottom and the surface
// velocity (field 6) on every active block; the first call starts both at 0.
void accumulateBedAverages();

// Writes the suspended-sediment mass budget of every grid line of block 1 to
// "profiles" (replaced at each call); with F 277 2 stores each line's defect
// in Bdefect. Ends the process with -5 when the file cannot be opened.
void writeProfiles();

// Adds one sample of the vertical profiles (200 levels from the bed to the
// surface) of velocity, k, epsilon and concentrations at the first four
// interpol points; the first sample after the point results places the levels.
void accumulateProfiles();
