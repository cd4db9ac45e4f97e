// Redraw cost of the view windows' pictures: one plan-view redraw of a
// 500 x 200 x 10 box grid with grid lines, vectors and cell numbers into a
// 600 x 440 memory bitmap, and into a recording canvas (the primitives that
// survive the culling). Needs a display (run under xvfb-run).
//
//     xvfb-run -a build/bench/kobru_views [repeats]
#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/common/wx_canvas.h"
#include "gui/views/plan_view.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// mkdtemp fills in the X's in place, so the template must be a writable array rather than a string
// literal. If the folder can't be made or entered, the process ends with status 2.
void useScratchFolder() {
    char dir[] = "/tmp/kobru_views_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::exit(2);
}

// Averages wall time over all calls, first one included. repeats must be at least 1 because it is
// the divisor; main clamps it.
template <class F>
double millisecondsPerCall(int repeats, F f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int n = 0; n < repeats; ++n) f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / repeats;
}

void planView(int repeats) {
    setCaseDefaults();
    BoxGridShape shape;
    shape.nx1 = 500;
    shape.ny = 200;
    shape.nz = 10;
    // The shape gives 500 x 200 x 10 = 1,000,000 cells, so MaxCeller has to exceed that before the
    // grid is built.
    MaxCeller = 1100000;
    MaxFlater = 3500000;
    MaxPoints = 1300000;
    buildBoxGrid(shape);
    // Cells count from 1. The y component cycles through 0 to 0.6, so cell 7 gets 0 and cell 8
    // gets 0.1, which varies the vectors' directions.
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0;
        Cyvel[c] = 0.1 * (c % 7);
    }
    ViewState view;
    view.GridShown = view.VectorsShown = 1;
    PlanViewOptions options;
    options.NumberMode = 3;
    MapBlock = 1;

    wxBitmap bitmap(600, 440, 24);
    wxMemoryDC dc(bitmap);
    WxCanvas screen(dc);
    const double bitmapMs = millisecondsPerCall(repeats, [&] { drawPlanView(screen, 600, 440, view, options); });
    RecordingCanvas rec;
    const double recordMs = millisecondsPerCall(repeats, [&] {
        // Emptied on each pass so the printed count covers one redraw, not the sum over all
        // repeats.
        rec.clear();
        drawPlanView(rec, 600, 440, view, options);
    });
    std::printf("plan view, %d columns x %d cells: %.1f ms per redraw into a bitmap, %.1f ms recorded (%zu primitives)\n",
                shape.nx1 * shape.ny, shape.nz, bitmapMs, recordMs, rec.primitives().size());
    options.NumberMode = 0;
    const double noNumbersMs = millisecondsPerCall(repeats, [&] { drawPlanView(screen, 600, 440, view, options); });
    std::printf("  without numbers: %.1f ms per redraw into a bitmap\n", noNumbersMs);
    // Numbers go back on, so only the zoom differs from the first recorded run.
    options.NumberMode = 3;
    view.MapZoom = 8;
    rec.clear();
    const double zoomedMs = millisecondsPerCall(repeats, [&] {
        rec.clear();
        drawPlanView(rec, 600, 440, view, options);
    });
    std::printf("  zoomed x8: %.1f ms recorded (%zu primitives)\n", zoomedMs, rec.primitives().size());
}
}  // namespace

int main(int argc, char** argv) {
    // atoi yields 0 for non-numeric text, which becomes 1 here.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Set before wxEntryStart so the toolkit adopts this object as wxTheApp and deletes it during
    // cleanup.
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;  // the toolkit gets the program name only
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) return 2;
    useScratchFolder();
    planView(repeats);
    // The bitmap and its DC are locals of planView, so they are gone before the toolkit shuts
    // down.
    wxEntryCleanup();
    return 0;
}
