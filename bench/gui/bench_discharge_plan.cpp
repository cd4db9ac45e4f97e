// The discharge editor's redraw with nine groups of 100,000 face entries each
// on a 40 x 40-column box of ten cells per column: the outline, the ticks and
// the group faces through a canvas that only counts what it is given, so the
// figure is the plan's own work (transform, checks, top band, off-window
// skip), not the toolkit's.
#include "bench_channel.h"
#include "support/box_grid.h"

#include "core/input/kread.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "gui/common/canvas.h"
#include "gui/main/discharge_editor_state.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {
constexpr int GroupEntries = 100000;

class CountingCanvas : public Canvas {
public:
    long primitives = 0;
    void setPen(CanvasColour, int, PenStyle) override {}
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

bool makeCase() {
    static bool made = false;
    if (made) return true;
    if (!enterBenchFolder("kobru_bench_discharge_plan")) return false;
    setCaseDefaults();
    BoxGridShape s;
    s.nx1 = 40;
    s.ny = 40;
    s.nz = 10;
    buildBoxGrid(s);
    resetDischargeGroups();
    for (int g = 1; g <= 9; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = g % 2;
        for (int e = 0; e < GroupEntries; ++e) d.surflist[e] = 1 + (e * 7 + g) % NoSurfaces;
        d.surfno = GroupEntries;
    }
    made = true;
    return true;
}

void BM_DischargePlanRedraw(benchmark::State& state) {
    if (!makeCase()) {
        state.SkipWithError("no case");
        return;
    }
    DischargeEditorState view;
    CountingCanvas canvas;
    for (auto _ : state) {
        view.drawPlan(canvas, 600, 500, 0, 30, CanvasColour{0, 0, 0});
        benchmark::DoNotOptimize(canvas.primitives);
    }
    state.counters["faces/s"] =
        benchmark::Counter(9.0 * GroupEntries * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DischargePlanRedraw)->Unit(benchmark::kMillisecond);
}  // namespace
