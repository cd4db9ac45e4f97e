/*
 * Sets up the global grid state for tests of the result files and clears it of test leftovers
 * afterwards. build() makes the box, saves its counts as generated and ends with fillFields(),
 * which derives each value from its index; regenerate() then renumbers the grid from the levels
 * without calling fillFields() again. The list behind writerCalls() is shared by all tests of the
 * program, so TearDown() has to empty it.
 */
#include "results/results_fixture.h"

#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"

#include <cmath>

BoxGridShape ResultsTest::BoxGridShape2x2x2() {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 2;
    s.nz = 2;
    return s;
}

void ResultsTest::build(const BoxGridShape& spec) {
    spec_ = spec;
    stimet = 0;
    Iter = 0;
    for (double& r : MaxResidual) r = 0;
    Fint(64) = 1;  // the generator takes the levels from zval when the grid is rebuilt
    buildBoxGrid(spec);
    NoCellsGenerated = NoCells;
    NoSurfacesGenerated = NoSurfaces;
    NoBlocksGenerated = NoBlocks;
    NoBlockConnectionsGenerated = NoBlockConnections;
    NoConnectionsGenerated = NoConnections;
    // Levels count from 1, so level 1 is the bed itself and level 3 lies 2 * dz above it.
    for (int k = 1; k <= nk; ++k) G3Level[k] = spec.bed + (k - 1) * spec.dz;
    fillFields();
}

void ResultsTest::regenerate() {
    generateGrid();
    metric();
    BedMake();
    // The grid may have been renumbered and resized, so the saved counts must follow. A test that
    // needs known values under the new numbering calls fillFields() after this.
    NoCellsGenerated = NoCells;
    NoSurfacesGenerated = NoSurfaces;
}

void ResultsTest::fillFields() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.7 * std::sin(1.3 * c) + 0.01;
        Cyvel[c] = -0.3 * std::cos(0.7 * c);
        Czvel[c] = 1e-3 * std::sin(2.1 * c);
        Ckinen[c] = 1e-4 * (1 + c / 7.0);
        Cepsilon[c] = 3e-6 * (2 + std::sin(c));
        Cpres[c] = 9810.0 * c / 3.0 - 4000;
        Croughness[c] = 0.01 * c;
    }
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 12.5 * std::sin(0.37 * f);
    for (int b = 1; b <= NoBedCells; ++b) {
        Broughness[b] = 0.05 + 0.001 * b;
        Bformheight[b] = 0.2 * b;
        // The parts of the index stay readable in the value: layer 1, size 2, bed cell 3 gives 0.1
        // + 0.02 + 0.003 = 0.123.
        for (int layer = 0; layer <= Fint(134); ++layer)
            for (int m = 0; m <= nfractions; ++m) BSedDistrib[layer][m][b] = 0.1 * layer + 0.01 * m + 0.001 * b;
    }
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            Surfaces[1][i][j] = 0.001 * (i + 10 * j);
            Surfaces[3][i][j] = -1.0 - 0.01 * i;
        }
}

std::vector<std::string>& ResultsTest::writerCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void ResultsTest::recordWriter(const char* name, int a, int b) {
    writerCalls().push_back(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
}

// Counts matches that do not overlap, so "aa" occurs once in "aaa". The part must not be empty, as
// the search moves on by its length.
int ResultsTest::countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

void ResultsTest::TearDown() {
    // The observer goes first, so that nothing is recorded after the list is cleared. The base
    // class comes last, once the fixture's own state is reset.
    setOutputWriterObserver(nullptr);
    writerCalls().clear();
    SpeHeaderWritten = 0;
    CaseFolderTest::TearDown();
}
