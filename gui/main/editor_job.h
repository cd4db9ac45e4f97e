// The one way the editors run core operations on the case arrays: as a
// computation of its own, in a computation thread, never beside another one
// (a flow run, a reader, an earlier editor job).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Runs body in a computation thread (startComputation), inside
// runCatchingFatal (a fatal error of the core stops the job, not the
// program). StatusText is emptied first, so that the body can confirm what
// it did when the operation set no text (confirmDone). When it returns,
// then (when given), a redraw of the grid editor (when still open) and of the
// main window's panel run in the GUI thread; the job's status text becomes the
// grid editor's notice. While a computation is active the job is refused:
// StatusText "Another computation is running ", the refusal on the grid
// editor's notice and the main window's, and false. Call from the GUI thread.
bool startEditorJob(std::function<void()> body, std::function<void()> then = {});

// From a job's body: the job was refused (it took its edit back) and says
// why; the grid editor shows text as its refusal (red, also in the main
// window's notice and the status line) instead of a confirmation, and marks
// the grid columns `marks` (i, j) in red: the cells the edit would have
// folded. A job that ends without it clears the marks.
void refuseEditorJob(const std::string& text, std::vector<std::pair<int, int>> marks = {});
