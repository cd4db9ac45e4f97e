// Sediment budgets and bed statistics per cross-section.
#pragma once

// Writes "profiles": per cross-section bed levels and mass defects, then totals.
void writeProfiles();
