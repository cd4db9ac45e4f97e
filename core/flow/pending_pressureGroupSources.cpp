#include "core/flow/pressure_group_sources.h"

// Placeholder until the group sources are built: no source is added.
void pressureGroupSources() {}
