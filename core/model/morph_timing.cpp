/*
 * Defines the shared stamp array, whose entries read zero until stamped.
 */
#include "core/model/morph_timing.h"

double MorphTimestamps[MorphTimestampCount] = {};
