// The dune model of the sediment run.
#pragma once

void duneModel();  // F 370: dune heights and their files
