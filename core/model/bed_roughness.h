// The least bed roughness height the flow computes with. The wall laws and
// the bed shear take ln(30 z / ks): a roughness of 0 makes them infinite and
// the flow not a number from its first iteration. F 16 below it is raised to
// it, and so is every other source of a roughness (the "bedrough" file, the
// geodata estimate, the bed-form rules of F 90, a roughness read back from a
// bed file); a value of 0 or below typed in a file is refused with its line.
#pragma once

constexpr double MinBedRoughness = 1e-5;  // m
