/*
 * Validates the last block record as a 2D layer and limits the mismatch warning to one log line
 * per reset.
 */
#include "core/flow/column_pairs.h"

#include "core/model/log.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<bool> mismatchNoted{false};
}  // namespace

// Record 1 never qualifies, so NoBlocks = 1 gives 0; cell and surface ranges are 1-based and
// inclusive.
int depthAveragedBlock() {
    const int last = std::min(NoBlocks, MaxBlocks);
    if (last < 2 || !zval || !Ccellt) return 0;
    const BlockRecord& r = BlockTable[last];
    if (r.kind != 1 || r.cellstart < 1 || r.cellend < r.cellstart || r.cellend > NoCells) return 0;
    if (r.surfstart < 1 || r.surfend < r.surfstart || r.surfend > NoSurfaces) return 0;
    return last;
}

// The atomic exchange lets just one of several concurrent callers log.
void noteColumnPairMismatch(int columns, int cells) {
    if (mismatchNoted.exchange(true)) return;
    logPrintf("Warning: the 2D block has %d cells for %d wet 3D columns; they are paired in column order\n", cells,
              columns);
}

void resetColumnPairNote() { mismatchNoted = false; }
