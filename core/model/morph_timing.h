// Wall-clock stamps of the transient sediment run, by entry number (seconds
// of the OpenMP wall timer). The run prints them with F 1 P; the grid rebuild
// stamps entries 15 and 16 around the transfer of the flow into new cells.
#pragma once

constexpr int MorphTimestampCount = 20;
extern double MorphTimestamps[MorphTimestampCount];
