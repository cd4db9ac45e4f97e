// Water fraction of the slide block (F 289 first value 0..3), each for one block.
#pragma once

void waterFraction(int block);
void waterFractionSolve(int block);
void waterFraction2(int block);
void waterFraction3(int block);
