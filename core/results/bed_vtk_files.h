// VTK files of the bed layers along grid lines and of the whole bed.
#pragma once

// Layers along grid line j of the block (0: the middle line).
void writeParaBed2D(int block, int j);

// Layers along grid line i of the block (0: the middle line).
void writeParaBed2DC(int block, int i);

// Layers of the whole bed of the block.
void writeParaBed3D(int block);
