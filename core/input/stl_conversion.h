// An STL surface turned into geodata and vegetation files.
#pragma once

// 0 after writing both files, -1 when the STL file holds no triangle or
// memory runs out.
int convertStlToVegdata();
