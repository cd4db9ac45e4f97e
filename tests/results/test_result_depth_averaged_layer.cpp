// A result file written over a grid that carries the depth-averaged layer
// (F 68 1 and 3 append it after the grid is made) holds the cells of the grid
// as made, then the layer's own records, and letter R reads it back into the
// same grid: the 3D cells take the file's values and each 2D cell its own
// record (from a file without them, the volume-weighted mean of its column).
// Before, the reader compared the file's counts with the grid's counts
// including the layer, refused every such file and the run went on from a
// cold start.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/result_files.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace result_depth_averaged_layer_test {

FlumeShape smallFlume() {
    FlumeShape s;
    s.length = 6.0;
    s.width = 1.5;
    s.columnsX = 6;
    s.columnsY = 3;
    s.layers = 4;
    s.discharge = 0.1;
    return s;
}

std::string controlWith(const std::string& letters, int f68) {
    std::string control = flumeControl(smallFlume(), 0.4, "F 68 " + std::to_string(f68) + "\n");
    control.replace(control.find("F 2 YW"), 6, "F 2 " + letters);
    return control;
}

// The layer block's record number, 0 without one.
int layerBlock() { return NoBlocks >= 2 && BlockTable[NoBlocks].kind == 1 ? NoBlocks : 0; }

// Distinct values that vary along every column.
double field(int c, int m) { return 0.01 * m + 1e-3 * c + 1e-5 * c * c; }

// How the file is read back: as written, or with the layer's records
// struck out (a file of a run before they were written).
struct LayerCase {
    int f68;
    bool layerRecords;
};

class ResultOverDepthAveragedLayer : public CaseFolderTest, public ::testing::WithParamInterface<LayerCase> {};

// Lines of `text` that do not start with one of `letters`.
std::string withoutLines(const std::string& text, const std::string& letters) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (letters.find(text[at]) == std::string::npos) kept += text.substr(at, end - at);
        at = end;
    }
    return kept;
}

TEST_P(ResultOverDepthAveragedLayer, IsReadBackAndTheLayerTakesItsOwnFieldsOrItsColumns) {
    const LayerCase lc = GetParam();
    const int f68 = lc.f68;
    const std::string koosurf = flumeKoosurf(smallFlume(), [](double) { return 0.4; });
    runCaseInFolder(controlWith("Y", f68), koosurf);
    const int layer = layerBlock();
    ASSERT_EQ(layer != 0, f68 != 0);
    const int cells3D = layer ? BlockTable[layer].cellstart - 1 : NoCells;
    ASSERT_EQ(NoCellsGenerated, cells3D);
    std::vector<double> written[6];
    for (int c = 1; c <= NoCells; ++c) {
        double* fields[6] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Cpres};
        for (int m = 0; m < 6; ++m) {
            // The layer's own values are not its columns' means.
            fields[m][c] = c <= cells3D ? field(c, m) : -std::sqrt(0.1 * (c + m));
            written[m].push_back(fields[m][c]);
        }
    }
    std::vector<double> fluxes(Fflux, Fflux + NoSurfaces + 1);
    for (int f = NoSurfacesGenerated + 1; f <= NoSurfaces; ++f) Fflux[f] = fluxes[f] = 1.0 / 3.0 + f;
    writeResult();
    const std::string text = readFile("result.end");
    EXPECT_EQ(occurrences(text, "\nL "), NoCells - cells3D);
    EXPECT_EQ(occurrences(text, "\nS "), NoSurfaces - NoSurfacesGenerated);
    writeFile("result", lc.layerRecords ? text : withoutLines(text, "LS"));

    runCaseInFolder(controlWith("YR", f68), koosurf);
    ASSERT_EQ(layerBlock(), layer);
    EXPECT_FALSE(contains(log(), "array size is not the same")) << log();
    EXPECT_TRUE(contains(log(), "Have read " + std::to_string(cells3D) + " cell values from result file")) << log();
    EXPECT_EQ(FlowInitialized, 1);
    double* fields[6] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Cpres};
    for (int c = 1; c <= cells3D; ++c)
        for (int m = 0; m < 6; ++m) ASSERT_NEAR(fields[m][c], written[m][c - 1], 1e-8 * std::fabs(written[m][c - 1]));
    if (!layer) return;
    if (lc.layerRecords) {
        // Every digit of the layer's cells and faces.
        for (int c = cells3D + 1; c <= NoCells; ++c)
            for (int m = 0; m < 6; ++m) ASSERT_EQ(fields[m][c], written[m][c - 1]) << "cell " << c << " field " << m;
        for (int f = NoSurfacesGenerated + 1; f <= NoSurfaces; ++f) ASSERT_EQ(Fflux[f], fluxes[f]) << "face " << f;
        return;
    }
    // Each 2D cell stands over one wet column; the layer follows the columns
    // j outer, i inner.
    int cell2D = BlockTable[layer].cellstart;
    for (int j = 2; j <= smallFlume().columnsY + 1; ++j)
        for (int i = 2; i <= smallFlume().columnsX + 1; ++i, ++cell2D) {
            double volume = 0, u = 0, k = 0, p = 0;
            for (int c : columnCells(i, j)) {
                volume += Cvol[c];
                u += Cvol[c] * Cxvel[c];
                k += Cvol[c] * Ckinen[c];
                p += Cvol[c] * Cpres[c];
            }
            ASSERT_GT(volume, 0);
            EXPECT_NEAR(Cxvel[cell2D], u / volume, 1e-12) << "column " << i << " " << j;
            EXPECT_NEAR(Ckinen[cell2D], k / volume, 1e-12) << "column " << i << " " << j;
            EXPECT_NEAR(Cpres[cell2D], p / volume, 1e-12) << "column " << i << " " << j;
            EXPECT_EQ(Czvel[cell2D], 0.0);
        }
    EXPECT_EQ(cell2D, BlockTable[layer].cellend + 1);
}

INSTANTIATE_TEST_SUITE_P(F68, ResultOverDepthAveragedLayer,
                         ::testing::Values(LayerCase{0, true}, LayerCase{1, true}, LayerCase{3, true},
                                           LayerCase{1, false}, LayerCase{3, false}),
                         [](const ::testing::TestParamInfo<LayerCase>& info) {
                             return "F68_" + std::to_string(info.param.f68) +
                                    (info.param.layerRecords ? "" : "_WithoutLayerRecords");
                         });

// A result written under one driver is read under another: the 3D cells
// are the same grid whether a layer stands over it or not (before, the U line
// counted the layer's points and a flow of F 68 0 could not start an F 68 1
// run, nor the reverse: exit 21).
struct DriverPair {
    int written, read;
};

class ResultOfAnotherDriver : public CaseFolderTest, public ::testing::WithParamInterface<DriverPair> {};

TEST_P(ResultOfAnotherDriver, IsReadIntoTheThreeDimensionalCells) {
    const DriverPair pair = GetParam();
    const std::string koosurf = flumeKoosurf(smallFlume(), [](double) { return 0.4; });
    runCaseInFolder(controlWith("Y", pair.written), koosurf);
    const int cells3D = NoCellsGenerated;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = c <= cells3D ? field(c, 0) : -99.0;
    writeResult();
    std::filesystem::rename("result.end", "result");
    EXPECT_TRUE(contains(readFile("result"), "Driver 68 : " + std::to_string(pair.written) + "\n"));

    runCaseInFolder(controlWith("YR", pair.read), koosurf);
    EXPECT_FALSE(contains(log(), "array size is not the same")) << log();
    EXPECT_TRUE(contains(log(), "Have read " + std::to_string(cells3D) + " cell values from result file")) << log();
    for (int c = 1; c <= cells3D; ++c) ASSERT_NEAR(Cxvel[c], field(c, 0), 1e-8) << c;
}

INSTANTIATE_TEST_SUITE_P(F68, ResultOfAnotherDriver,
                         ::testing::Values(DriverPair{0, 1}, DriverPair{1, 0}, DriverPair{0, 3}, DriverPair{3, 1}),
                         [](const ::testing::TestParamInfo<DriverPair>& info) {
                             return "From" + std::to_string(info.param.written) + "To" + std::to_string(info.param.read);
                         });

}  // namespace result_depth_averaged_layer_test
