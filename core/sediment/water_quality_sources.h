// Sources of the water-quality constituents.
#pragma once

// Adds the sources and sinks of constituent Equation - 8 to Cap and Csource.
void waterQualitySources();
