// Bed roughness estimated from the scatter of the geodata points.
#pragma once

// 0 when there are no geodata points, otherwise 1 (also when "bedrough.new"
// cannot be written).
int bedroughFromGeodata();
