// What the dune analysis keeps for the whole program run: the crest and
// trough flags of the latest and the former analysis by profile, the
// accumulated vertical distribution of the diffusion parameter and the number
// of dunes found so far. Set up at the first analysis, never reset after it.
#pragma once

#include <vector>

// Profiles (i) the flag tables hold; the analysed line may reach 8998.
constexpr int DuneProfileCapacity = 9000;
// Levels the per-level tables hold at least (more when G 1 asks for more).
constexpr int DuneMinLevels = 900;

extern int DuneFlag[DuneProfileCapacity];     // 1 crest, -1 trough, 0 neither
extern int DuneFlagOld[DuneProfileCapacity];  // the flags of the analysis before
extern std::vector<double> DuneLevelSum;      // by level k from 1
extern int DuneTotal;                         // dunes found in all analyses so far
extern int DuneModelStarted;                  // 1 after the first analysis set the state up

// The state at program start (for tests, which run one program per test).
void resetDuneState();
