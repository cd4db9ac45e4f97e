// Time of one grid editor drawing with 1,000,000 geodata points at density 0
// and a 300 x 100 block drawn with every grid line, on a canvas that only
// counts. A plain program run by hand: kobru_gui_bench [repeats].
#include "support/case_folder.h"

#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/main/grid_editor_view.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {
// Draws nothing, so the time measured is the editor's own work. Shapes and texts count as
// primitives and pen changes apart; brush and text colour changes are not counted.
class CountingCanvas : public Canvas {
public:
    long primitives = 0, pens = 0;
    void setPen(CanvasColour, int, PenStyle) override { ++pens; }
    void setBrush(CanvasColour) override {}
    void setNoBrush() override {}
    void setTextColour(CanvasColour) override {}
    void line(double, double, double, double) override { ++primitives; }
    void rectangle(double, double, double, double) override { ++primitives; }
    void polygon(const CanvasPoint*, int, FillRule) override { ++primitives; }
    void ellipse(double, double, double, double) override { ++primitives; }
    void spline(const CanvasPoint*, int) override { ++primitives; }
    void text(const char*, double, double) override { ++primitives; }
};
}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char dir[] = "/tmp/kobru_gui_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    resetCaseState();
    // Sizes come before the allocation. They leave room around the block, which ends at 301 and
    // 101.
    ni = 305;
    nj = 105;
    nk = 3;
    if (allocateStructuredArrays() != 0) return 1;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            Xgrid[i][j] = 3.0 * i;
            Ygrid[i][j] = 2.0 * j;
        }
    NoBlocks = 1;
    // Cells 2 to 301 and 2 to 101 make 300 x 100.
    BlockTable[1].istart = 2;
    BlockTable[1].iend = 301;
    BlockTable[1].jstart = 2;
    BlockTable[1].jend = 101;
    constexpr int Points = 1000000;
    std::vector<double> x(Points), y(Points), z(Points);
    for (int k = 0; k < Points; ++k) {
        // Rows of 1000 points, 0.9 apart in x and 0.2 in y: k = 1500 lies at (450, 0.2). They
        // reach (899.1, 199.8), much the same area as the block.
        x[k] = 3.0 * (k % 1000) * 0.3;
        y[k] = 2.0 * (k / 1000) * 0.1;
        z[k] = (k % 997) * 0.01;
    }
    // The globals borrow the vectors' storage; they are cleared before the vectors go.
    xg = x.data();
    yg = y.data();
    zg = z.data();
    NoGeoPoints.store(Points);

    GridEditorView view;
    view.WindowWidth = 600;
    view.WindowHeight = 500;
    view.ShowGeodata = 1;
    view.OutlineMode = 0;
    CountingCanvas canvas;
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        // One canvas serves as both arguments, so the counts cover everything drawn.
        drawGridEditorPicture(view, canvas, canvas);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // The shortest run is the one least disturbed by other load.
        if (ms < best) best = ms;
    }
    // The counters add up over all repeats, hence the division.
    std::printf("DrawGridEditor, 1000000 geodata points, 300 x 100 block, every line: %.2f ms "
                "(best of %d; %ld primitives, %ld pens per drawing)\n",
                best, repeats, canvas.primitives / repeats, canvas.pens / repeats);
    NoGeoPoints.store(0);
    xg = yg = zg = nullptr;
    return 0;
}
