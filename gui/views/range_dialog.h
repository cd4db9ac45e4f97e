// Opening the contour range dialog from a view's "Values" item.
#pragma once

// Creates and shows a new contour range dialog (modeless) with the given id.
void openContourBox(int id);
