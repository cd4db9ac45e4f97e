#include "gui/views/range_dialog.h"

// The range dialog does not exist yet: the views' range mode still changes,
// and they draw with the stored range until a new window resets it.
void openContourBox(int) {}
