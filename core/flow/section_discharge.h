// Whole cross-sections and columns of the grid. The velocity filter of the
// main window keeps the velocities only in the bottom and top cells of the
// grid columns that the P 17 data sets select.
#pragma once

// Saves the cell velocities, zeroes them and restores them in the selected
// columns' bottom and top cells. Does nothing when the copy arrays do not exist.
void filterVelocities();

// Scales the U velocities of every section to its given discharge (F 413 2).
void enforceSectionDischarge();
