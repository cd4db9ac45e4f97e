// Top-cell surface algorithm (F 36 = 1 and 11..19).
#pragma once

// mode: 0 from every flow loop; block: 1 or 2.
void surface_tfs(int mode, int block);
