// Time of one contour redraw's engine work on a large noisy field: the node
// evaluation of a node and a cell letter and the seven traced levels (with
// resumed and with restarted start searches). A plain program run by hand;
// prints milliseconds. Usage: kobru_contour_bench [columns] [repeats] [restart]
// (the restarted searches cost minutes at 400 x 400: only with "restart"),
// then one whole contour-vector redraw with the history shading and an arrow
// in every column.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_tracer.h"
#include "gui/views/contour_variables.h"
#include "gui/views/contour_vector_map.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

// Counts what is drawn and keeps nothing, so that only the engine is timed.
class CountingCanvas : public Canvas {
public:
    void setPen(CanvasColour, int, PenStyle) override {}
    void setBrush(CanvasColour) override {}
    void setNoBrush() override {}
    void setTextColour(CanvasColour) override {}
    void line(double, double, double, double) override { ++lines; }
    void rectangle(double, double, double, double) override {}
    void polygon(const CanvasPoint*, int, FillRule) override { ++polygons; }
    void ellipse(double, double, double, double) override {}
    void spline(const CanvasPoint*, int count) override {
        ++splines;
        points += count;
    }
    void text(const char*, double, double) override {}
    long lines = 0, splines = 0, points = 0, polygons = 0;
};

template <class F>
double millis(int repeats, F f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
    const int columns = argc > 1 ? std::atoi(argv[1]) : 400;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto folder = std::filesystem::temp_directory_path() / "kobru_contour_bench";
    std::filesystem::create_directories(folder);
    if (chdir(folder.c_str()) != 0) return 1;

    resetCaseState();
    Fint(404, 1) = 1;  // the bed-change history layer
    BoxGridShape shape;
    shape.nx1 = columns;
    shape.ny = columns;
    shape.nz = 2;
    MaxCeller = columns * columns * shape.nz + 10;
    MaxFlater = 4 * MaxCeller + 4 * columns + 10;
    MaxPoints = (columns + 1) * (columns + 1) * (shape.nz + 1) + 10;
    buildBoxGrid(shape);
    if (NoBlocks != 1) return 2;

    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(0, 1);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][1] = noise(random);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = noise(random);
    DisplayLevel = nk;

    std::printf("%d x %d columns, %d cells\n", columns, columns, NoCells);
    std::printf("evaluate 'z' (node letter):  %8.2f ms\n",
                millis(repeats, [] { evaluateVariable(1, 'z', 0, contourMapDescent); }));
    std::printf("evaluate 'u' (cell letter):  %8.2f ms\n",
                millis(repeats, [] { evaluateVariable(1, 'u', 0, contourMapDescent); }));
    evaluateVariable(1, 'z', 0, contourMapDescent);
    const ContourDataRange range = contourRange(1, 0);
    ContourScale(range.min, range.max);
    ContourTransform t;
    t.scale = 2;
    t.height = 2 * columns;
    const LevelPens pens = colouredLevelPens(1);
    const bool compare = argc > 3 && std::strcmp(argv[3], "restart") == 0;
    for (bool restart : {false, true}) {
        if (restart && !compare) break;
        setContourSearchRestarts(restart);
        CountingCanvas canvas;
        const double ms = millis(repeats, [&] { traceContours(canvas, 1, t, pens); });
        std::printf("seven levels, %s searches: %8.2f ms (%ld splines, %ld lines, %ld points per redraw)\n",
                    restart ? "restarted" : "resumed  ", ms, canvas.splines / repeats, canvas.lines / repeats,
                    canvas.points / repeats);
    }

    setContourSearchRestarts(false);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[5][i][j] = noise(random);
    ContourVectorBlock = 1;
    ContourVectorRangeMode = 0;
    ViewState view;
    view.VectorsShown = 1;
    ContourVectorOptions options;
    options.VariableLetter = 'z';
    options.ShadeMode = 1;
    CountingCanvas canvas;
    const double ms = millis(repeats, [&] { drawContourVectorMap(canvas, 2 * columns, 2 * columns, view, options); });
    std::printf("contour-vector redraw, shading 1, every arrow: %8.2f ms (%ld polygons, %ld lines per redraw)\n", ms,
                canvas.polygons / repeats, canvas.lines / repeats);
    return 0;
}
