// The free-surface update of the flow loops: moves the water surface by the
// method F 36 chooses and has the grid rebuilt under it.
#pragma once

// One surface update.
void surface();
