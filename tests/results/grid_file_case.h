// A case for the grid-file tests: a two-block box grid with everything the
// grid files save filled with distinct values that print exactly ("%lf" and
// "%lg"), and a snapshot of those fields for round trips.
#pragma once

#include "support/box_grid.h"

#include <map>
#include <string>
#include <vector>

// Two blocks along x (3 + 2 columns), 2 columns across, 2 cells per column.
BoxGridShape twoBlockSpec();

// Builds the box grid (needs the case state reset and a case folder) and
// fills: block 2 nested with interface entries on its south side (source
// cells and vectors as the geometry pass sets them), a block connection, two
// connecting faces, discharge groups 1 (west end, inflow) and 2 (east end,
// outflow) with side points, values in groups 3..9, two load records, the
// flow fields and concentrations, the level fields 0..3 (and 5 when it
// exists), the bed layers (BlayerTop varying with more than two layers), the
// simulated time, and the counts of the grid as generated.
void buildSavedCase(const BoxGridShape& spec);

// The saved fields by name.
using SavedState = std::map<std::string, std::vector<double>>;
SavedState takeSavedState();

// Overwrites every saved field and count, so that a read must restore them.
void spoilSavedState();

// Expects the two snapshots to agree field by field (names the first
// differing element).
void expectSameState(const SavedState& expected, const SavedState& actual);

// The lines of a text, each with its line end.
std::vector<std::string> splitLines(const std::string& text);
std::string joinLines(const std::vector<std::string>& lines);
int countTokens(const std::string& line);
