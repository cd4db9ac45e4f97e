// The complete-state file: numbered writing, the round trip of every saved
// field on a two-block case, the control-file overrides on reading, the bed
// layer shares, and the exits on files that do not fit or are damaged.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/alldata.h"
#include "results/grid_file_case.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

// Each test builds the case in memory, writes it as a numbered file, renames that to "alldata" and
// reads it back. The changes a test makes between these steps decide whether the file or only the
// memory is affected.
class Alldata : public CaseFolderTest {
protected:
    // Builds the two-block case with the given bed layers and F 404.
    void build(int layers, int f404) {
        // The options have to be set between the reset and buildSavedCase(), which reads F 134 to
        // decide how many bed layers to fill.
        resetCaseState();
        Fint(134) = layers;
        Fint(404, 1) = f404;
        spec_ = twoBlockSpec();
        buildSavedCase(spec_);
    }

    // Writes the state and returns the text written.
    std::string writeState() {
        // writeAlldata() takes the first free number, so with an old alldata.0 in place the new
        // state would go to another file and the old text would be returned.
        std::remove("alldata.0");
        writeAlldata();
        return readFile("alldata.0");
    }

    // Index of the first grid-column line of a file of the built case.
    std::size_t firstColumnLine() const {
        // Adds up the sections before the grid columns: two header lines, one line per point, two
        // per cell, one per face, and so on. For the two-block case this is 2 + 54 + 40 + 84 + 2 +
        // 1 + 2 = 185 lines ahead of the groups. The result counts from 0 and uses the counts in
        // memory, so it is right only while these still match the file.
        std::size_t n = 2 + NoPoints + 2 * NoCells + NoSurfaces + NoBlocks + NoBlockConnections + NoConnections;
        // A group takes two lines plus one for each side point, so groups 1 and 2 take four lines
        // each and the groups without faces take two.
        for (int g = 1; g < NoDischargeGroups; ++g) n += 2 + DischargeGroups[g].nosides;
        return n + NoPointSourceRecords;
    }

    BoxGridShape spec_;
};

// --- writing and the round trip ----------------------------------------------

TEST_F(Alldata, NumberedFilesTakeTheFirstFreeNumber) {
    build(2, 0);
    writeAlldata();
    writeAlldata();
    EXPECT_TRUE(fileExists("alldata.0"));
    EXPECT_TRUE(fileExists("alldata.1"));
    EXPECT_FALSE(fileExists("alldata.2"));
    // Equal texts also show that writing leaves the saved state unchanged.
    EXPECT_EQ(readFile("alldata.0"), readFile("alldata.1"));
}

TEST_F(Alldata, EverySavedFieldComesBack) {
    // The type is the first number of the file: 4 when F 404 adds the history lines at the end,
    // otherwise 3.
    struct Form {
        const char* name;
        int layers, f404, type;
    };
    const Form forms[] = {
        {"two layers, type 3", 2, 0, 3},
        {"three layers with the history, type 4", 3, 1, 4},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        build(form.layers, form.f404);
        const std::string text = writeState();
        const std::vector<std::string> lines = splitLines(text);
        ASSERT_GT(lines.size(), 3u);
        // After the type come the cells, faces, blocks, block connections, connecting faces,
        // interface entries and points. The next line holds the number of sediment sizes, the
        // number of bed layers and the simulated time.
        EXPECT_EQ(lines[0], std::to_string(form.type) + " 20 84 2 1 2 4 54\n");
        EXPECT_EQ(lines[1], "2 " + std::to_string(form.layers) + " 3600.500000\n");
        // The history closes the file with one line per grid point: 4 x 3 = 12 for block 1 and 3 x
        // 3 = 9 for block 2. Counting back 21 lines from the end therefore finds its first line.
        if (form.f404 == 1) {
            // History lines in millimetres: grid point (1, 1) holds 5 + 0.25 + 0.125 m.
            const std::size_t history = lines.size() - 12 - 9;
            EXPECT_EQ(lines[history], "1 1 5375.000000\n");
        } else {
            EXPECT_FALSE(contains(lines.back(), "5375"));
        }
        if (form.layers > 2) {
            // The ghost line i = 0 has no bed cells: its columns run on in one text line.
            EXPECT_GT(countTokens(lines[firstColumnLine()]), 20);
        }

        // The snapshot has to be taken before the spoiling, and the spoiling has to come before
        // the read. Without it a reader that skipped a field would pass, because the built value
        // would still be in memory.
        const SavedState saved = takeSavedState();
        spoilSavedState();
        // The writer numbers its files, while the reader opens the plain name "alldata".
        std::rename("alldata.0", "alldata");
        readAlldata();
        expectSameState(saved, takeSavedState());
        // These counts and flags are not part of the snapshot, so they are checked on their own.
        EXPECT_EQ(NoCellsGenerated, 20);
        EXPECT_EQ(NoBedCells, 10);
        EXPECT_EQ(FlowInitialized, 1);
        EXPECT_EQ(GridInMemory.load(), 1);
        EXPECT_EQ(AlldataRead, 1);
        EXPECT_GT(Freal(16), 0.0);  // the roughness the columns got
        EXPECT_EQ(roughnessij[2][2], Freal(16));
        EXPECT_EQ(log().find("Error"), std::string::npos) << log();
    }
}

// A grid rebuilt since it was made (more cells than generated): the header
// and the sections follow the current grid, so the file still reads back.
TEST_F(Alldata, GridChangedSinceItWasMadeReadsBack) {
    build(2, 0);
    // The generated counts become 16 cells, 77 faces and 1 block while the grid in memory keeps
    // 20, 84 and 2. A header written from the generated counts would not match the line expected
    // below.
    NoCellsGenerated = NoCells - 4;
    NoSurfacesGenerated = NoSurfaces - 7;
    NoBlocksGenerated = 1;
    const std::string text = writeState();
    EXPECT_EQ(splitLines(text)[0], "3 20 84 2 1 2 4 54\n");
    const SavedState saved = takeSavedState();
    spoilSavedState();
    std::rename("alldata.0", "alldata");
    readAlldata();
    expectSameState(saved, takeSavedState());
}

TEST_F(Alldata, ControlFileOverridesAndLevelOptionsApplyOnReading) {
    build(2, 0);
    writeState();
    std::rename("alldata.0", "alldata");
    // A copy and not a reference, since reading fills BlockTable anew while b1 still serves as
    // index afterwards.
    const BlockRecord b1 = BlockTable[1];
    const double initialBed = Surfaces[0][b1.istart][b1.jstart];
    // Makes sure the checks at the end can fail. At the first point, i = j = 2, level fields 0, 1
    // and 3 start as 0.75, 1.75 and 3.75, so neither the zero nor the equality expected after
    // reading holds beforehand.
    ASSERT_NE(Surfaces[1][b1.istart][b1.jstart], 0.0);
    ASSERT_NE(Surfaces[3][b1.istart][b1.jstart], initialBed);

    // The overrides are set after the file is written, so the file still carries the built values
    // and a change can only come from the reading.
    F237Discharge[2] = 1.5;    // positive: replaces the group's discharge
    F237Discharge[3] = 0.0;    // not positive: kept
    F263ZeroGradient[1] = 1;   // given: replaces the flag
    F263ZeroGradient[2] = -1;  // not given: kept
    Fint(392) = 1;
    Fint(393) = 1;
    Fint(274) = 1;
    readAlldata();
    // The override of 1.5 arrives multiplied by 1000. Group 3 also ends at 1.5, but that is its
    // own value from the file, 0.5 * 3, kept because its override is 0.
    EXPECT_DOUBLE_EQ(DischargeGroups[2].discharge, 1500.0);
    EXPECT_DOUBLE_EQ(DischargeGroups[3].discharge, 1.5);
    EXPECT_DOUBLE_EQ(DischargeGroups[1].discharge, 2500.0);
    EXPECT_EQ(DischargeGroups[1].zerogradient, 1);
    // Group 2 was built with the flag set, so 1 here means that the -1 was not copied over it.
    EXPECT_EQ(DischargeGroups[2].zerogradient, 1);
    EXPECT_EQ(DischargeGroups[4].zerogradient, 0);
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = BlockTable[b].istart - 1; i <= BlockTable[b].iend; ++i)
            for (int j = BlockTable[b].jstart - 1; j <= BlockTable[b].jend; ++j) {
                EXPECT_EQ(Surfaces[1][i][j], 0.0);
                EXPECT_EQ(Surfaces[3][i][j], Surfaces[0][i][j]);
            }
    EXPECT_EQ(Surfaces[0][b1.istart][b1.jstart], initialBed);
}

// The bed angles go to the bed cells of the grid as read, and as regenerated
// with F 112 2.
TEST_F(Alldata, BedAnglesAreReadWithTheGrid) {
    for (const int f112 : {0, 2}) {
        resetCaseState();
        // Starts each pass with a fresh log, so that the message expected at the end comes from
        // this pass and not from the one before.
        std::remove("ravavu");
        Fint(134) = 2;
        Fint(274) = 1;
        buildSavedCase(twoBlockSpec());
        writeState();
        std::rename("alldata.0", "alldata");
        // Names the single grid position i = 3, j = 2, so every other bed cell has to fall back on
        // the value set for F 109 below.
        writeFile("bedangle", "3 2 45 45 0.3 45\n");
        Fint(112) = f112;
        Freal(109, 1) = 1.5;
        readAlldata();
        // Looked up only after the read, because with F 112 2 the grid is regenerated and the bed
        // cell may have another number than in the built case.
        const int b = pointbed[3][2];
        ASSERT_GE(b, 1) << f112;
        // The lowest cell of the column is kept in zval as a double, hence the cast. Its bed cell
        // has to be the one pointbed gives, or the angles would go to another column.
        EXPECT_EQ(Cbedcell[static_cast<int>(zval[3][2][0])], b) << f112;
        // The 45 from the file comes back close to 1, the tangent of 45 degrees, while the 0.3
        // comes back as it was written.
        EXPECT_NEAR(Bangle1[b], 1.0000463, 1e-7) << f112;
        EXPECT_EQ(Bangle3[b], 0.3) << f112;
        EXPECT_EQ(Bangle1[pointbed[2][3]], 1.5) << f112;
        EXPECT_EQ(Fint(274), 2) << f112;
        EXPECT_TRUE(contains(log(), "Have read 1 bed angle data sets bedangle file\n")) << f112;
    }
}

// Shares that do not sum to 1 are scaled; a layer without thickness, or one
// with thickness but no shares at all, gets equal shares.
TEST_F(Alldata, LayerSharesAreBroughtToOne) {
    struct Layer {
        int bed, layer;
        double thickness, share1, share2;
        double expect1, expect2;
    };
    // Expected shares are the given ones divided by their sum, as in 0.125 / 0.5 = 0.25 and 0.375
    // / 0.5 = 0.75. Where the layer is empty or the sum is 0, each of the two sizes gets 1 / 2.
    const Layer cases[] = {
        {1, 1, 0.5, 0.125, 0.375, 0.25, 0.75},  // sum 0.5: doubled
        {2, 0, 0.0, 0.3, 0.3, 0.5, 0.5},        // empty layer
        {3, 1, 0.5, 0.0, 0.0, 0.5, 0.5},        // thickness without shares
        {4, 0, 0.25, 0.25, 0.75, 0.25, 0.75},   // already 1
    };
    // The shares are changed after the build and before the writing, so the file itself holds sums
    // other than 1 and the correction is left to the reader.
    build(2, 0);
    for (const Layer& c : cases) {
        BSedDistrib[c.layer][0][c.bed] = c.thickness;
        BSedDistrib[c.layer][1][c.bed] = c.share1;
        BSedDistrib[c.layer][2][c.bed] = c.share2;
    }
    writeState();
    std::rename("alldata.0", "alldata");
    readAlldata();
    for (const Layer& c : cases) {
        SCOPED_TRACE(c.bed);
        // Only the shares are adjusted; the thickness has to come back exactly as written.
        EXPECT_EQ(BSedDistrib[c.layer][0][c.bed], c.thickness);
        EXPECT_DOUBLE_EQ(BSedDistrib[c.layer][1][c.bed], c.expect1);
        EXPECT_DOUBLE_EQ(BSedDistrib[c.layer][2][c.bed], c.expect2);
    }
}

TEST_F(Alldata, MissingFileReadsNothing) {
    build(2, 0);
    // No file has been written at this point, so the read fails at opening. The snapshot shows
    // that it gives up before touching any saved field.
    const SavedState before = takeSavedState();
    readAlldata();
    EXPECT_TRUE(contains(log(), "Error, have not been able to open alldata file\n"));
    EXPECT_EQ(AlldataRead, 0);
    EXPECT_EQ(FlowInitialized, 0);
    expectSameState(before, takeSavedState());
}

TEST_F(Alldata, BlockOneNotProperlyDefinedIsLoggedAndTheReadGoesOn) {
    build(2, 0);
    // Puts jend below jstart, which is 2. The four numbers in the message are istart, iend, jstart
    // and jend.
    BlockTable[1].jend = 1;
    writeState();
    std::rename("alldata.0", "alldata");
    readAlldata();
    EXPECT_TRUE(contains(log(), "Error reading alldata file. Block 1 not properly defined: 2 4 2 1\n\n"));
    EXPECT_EQ(AlldataRead, 1);
}

// --- exits ---------------------------------------------------------------------

TEST_F(Alldata, FilesThatDoNotFitEndTheRun) {
    // Each case builds and writes a good state, damages the text through edit or the settings
    // through beforeReading, and expects the read to end the program with the given code and log
    // messages. edit receives the lines and the index of the first grid-column line.
    struct Case {
        const char* name;
        int layers, f404;
        std::function<void(std::vector<std::string>&, std::size_t)> edit;  // lines, first column line
        std::function<void()> beforeReading;
        int code;
        std::vector<std::string> messages;
    };
    const std::string tooSmall = "Error reading the alldata file: the allocated arrays are smaller than the \n"
                                 "data in the file. Increase the values on the F 65 data set in the control\n"
                                 "file and try again\n\n";
    auto none = [] {};
    const Case cases[] = {
        {"type 4 without F 404", 2, 1, [](auto&, auto) {}, [] { Fint(404, 1) = 0; }, -55,
         {"Error, it is necessary to use F 404 with this alldata file\n\n"}},
        {"more cells than F 65", 2, 0, [](auto& l, auto) { l[0] = "3 50001 84 2 1 2 4 54\n"; }, none, -5, {tooSmall}},
        {"more points than F 65", 2, 0, [](auto& l, auto) { l[0] = "3 20 84 2 1 2 4 50001\n"; }, none, -5, {tooSmall}},
        // Entry 0 is none, so F 65 (4th) = 10000 holds 9999 entries.
        {"interface list full", 2, 0, [](auto& l, auto) { l[0] = "3 20 84 2 1 2 10000 54\n"; }, none, -5, {tooSmall}},
        {"other bed layers than the control file", 2, 0, [](auto&, auto) {}, [] { Fint(134) = 3; }, -5,
         {"Error in reading alldata file\n",
          "The number of sediment sizes in allfile is 2. The number in the control file is 2.\n",
          "The number of bed layers in allfile is 2. The number in the control file is 3.\n"}},
        {"multi-layer column line of an old version", 3, 0,
         [](auto& l, std::size_t first) {
             // Cuts the file right after the first column line, which then holds only five numbers
             // where a normal line of this form has more than 20.
             l.resize(first + 1);
             l[first] = "0 0 1.0 2.0 3.0\n";
         },
         none, -99,
         {"Error reading 'alldata' file with more than two layers. The file must be made with version 353 or later\n\n"}},
        {"a value that does not convert", 2, 0, [](auto& l, auto) { l[4] = "0.0 x 1.0\n"; }, none, -1,
         {"Error reading the alldata file at line 5\n"}},
        {"a file that ends early", 2, 0, [](auto& l, auto) { l.resize(100); }, none, -1,
         {"Error reading the alldata file at line 101\n"}},
        {"a corner point beyond the points", 2, 0,
         [](auto& l, auto) { l[56] = "55 " + l[56].substr(l[56].find(' ') + 1); }, none, -1,
         {"Error reading the alldata file at line 57: cell corner point 55 is not between 0 and 54\n"}},
        {"more blocks than a grid holds", 2, 0, [](auto& l, auto) { l[0] = "3 20 84 100 1 2 4 54\n"; }, none, -1,
         {"Error reading the alldata file at line 1: number of blocks 100 is not between 0 and 99\n"}},
        {"a negative count", 2, 0, [](auto& l, auto) { l[0] = "3 20 84 2 -1 2 4 54\n"; }, none, -1,
         {"number of block connections -1 is not between 0 and"}},
        {"a top layer above the layers", 3, 0,
         [](auto& l, std::size_t first) {
             // The first column with a bed cell ends its line with the top layer index.
             for (std::size_t k = first; k < l.size(); ++k)
                 if (countTokens(l[k]) > 1 && l[k].size() > 2 && l[k].compare(l[k].size() - 3, 3, " 1\n") == 0) {
                     // Replaces the character before the line end, turning a top layer of 1 into
                     // 3. With three layers the highest index is 2, so 3 is the first value out of
                     // range.
                     l[k].replace(l[k].size() - 2, 1, "3");
                     break;
                 }
         },
         none, -1, {"top bed layer 3 is not between 0 and 2\n"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.layers, c.f404);
        std::vector<std::string> lines = splitLines(writeState());
        // Needs the counts of the case just built, so the line index is worked out before
        // beforeReading changes any setting.
        c.edit(lines, firstColumnLine());
        writeFile("alldata", joinLines(lines));
        // Runs after the file is written, so that the settings disagree with the file and not with
        // the built case.
        c.beforeReading();
        // The read runs in a child process, so what it does to the arrays does not reach this one,
        // and only the log file is left to inspect. On POSIX systems just the low eight bits of an
        // exit code arrive, -5 as 251 for example, hence the conversion by exitStatus().
        EXPECT_EXIT(readAlldata(), ExitedWithCode(exitStatus(c.code)), "") << c.name;
        const std::string text = log();
        for (const std::string& m : c.messages) EXPECT_TRUE(contains(text, oneLineEnd(m))) << c.name << "\n" << text;
        // Without this the messages of one case would still be in the log of the next and could
        // satisfy its checks.
        std::remove("ravavu");
        ++index;
    }
    EXPECT_EQ(index, static_cast<int>(sizeof cases / sizeof cases[0]));
}

TEST_F(Alldata, HistoryOutsideItsBlockEndsTheRun) {
    build(2, 1);
    std::vector<std::string> lines = splitLines(writeState());
    // The last 21 lines are the history, 12 grid points of block 1 and 9 of block 2. Only the i
    // index is wrong in the new line, so the error can come from nothing else in it.
    lines[lines.size() - 21] = "9 1 5375.000000\n";  // first history line of block 1 (i = 1 .. 4)
    writeFile("alldata", joinLines(lines));
    EXPECT_EXIT(readAlldata(), ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(contains(log(), "history grid line i 9 is not between 1 and 4\n")) << log();
}

}  // namespace
