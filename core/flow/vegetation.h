// Vegetation as a height-dependent porous drag (F 115), from the profiles of
// the file "vegdata". vegetationParameters() itself is declared with the other
// momentum sources in flow_sources.h.
#pragma once

// Forgets the table read from "vegdata" and the once-per-run notes, so that
// the next vegetationParameters() call reads the file again (tests: every
// test is a program run of its own).
void resetVegetation();
