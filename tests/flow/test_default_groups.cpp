// The automatic inflow and outflow groups of F 314 on block 1's west and east edges.
#include "core/flow/discharge_groups.h"
#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <string>
#include <vector>

namespace {

class DefaultGroups : public CaseFolderTest {
protected:
    BoxGridShape spec;

    // A 4 x 4 x 2 box: block 1 columns i 2..5, j 2..5; grid lines i 1 (west)
    // and 5 (east) at x 0 and 4, points j 1..5 at y 0..4, all 1 m deep.
    void build() {
        spec.nx1 = 4;
        spec.ny = 4;
        spec.nz = 2;
        buildBoxGrid(spec);
    }

    // Dries the first segment of both edges for the wet rule: the two end
    // points (j 1 and 2) get no depth; F 94 at 0.5 drops that segment only.
    void dryFirstSegments() {
        Freal(94, 1) = 0.5;
        for (int i : {1, 5})
            for (int j : {1, 2}) zval[i][j][nk] = zval[i][j][1];
    }

    static std::string sideText(const DischargeGroup& d) {
        std::string s;
        for (int p = 0; p < d.nosides; ++p)
            s += "(" + std::to_string(d.sidex[p]) + "," + std::to_string(d.sidey[p]) + ")";
        return s;
    }

    static std::string midPoints(double x, std::vector<double> ys) {
        std::string s;
        for (double y : ys) s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        return s;
    }
};

TEST_F(DefaultGroups, OptionsGiveLevelsSidePointsAndFaces) {
    struct Case {
        int group;  // 1: F 314 first integer, 2: second
        int value;
        bool made;
        int first, last;
        bool wet;           // wet-point rule
        int facesPerPoint;  // faces of each side point's column on the 2-cell grid
    };
    const Case cases[] = {
        {1, 1, true, 1, 999, false, 2},  {1, 2, true, 1, 999, true, 2},   {1, 3, true, 19, 20, true, 0},
        {1, 4, true, 1, 999, true, 2},   {1, 5, true, 17, 19, true, 0},   {1, 6, true, 1, 36, true, 2},
        {1, 7, true, 1, 70, true, 2},    {1, 12, true, 12, 12, false, 0}, {1, 8, false, 0, 0, false, 0},
        {1, 10, false, 0, 0, false, 0},  {2, 1, true, 1, 999, false, 2},  {2, 2, true, 1, 999, true, 2},
        {2, 3, true, 2, 2, false, 1},    {2, 0, false, 0, 0, false, 0},   {2, 4, false, 0, 0, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 314 integer " << k.group << " = " << k.value);
        resetCaseState();
        build();
        dryFirstSegments();
        Fint(314, k.group) = k.value;
        defaultDischargeGroups();

        const DischargeGroup& d = DischargeGroups[k.group];
        if (!k.made) {
            // The record keeps its starting values.
            EXPECT_EQ(d.firstlevel, 1);
            EXPECT_EQ(d.lastlevel, 151);
            EXPECT_EQ(d.inflow, 1);
            EXPECT_EQ(d.nosides, 0);
            EXPECT_EQ(d.surfno, 0);
            continue;
        }
        EXPECT_EQ(d.firstlevel, k.first);
        EXPECT_EQ(d.lastlevel, k.last);
        EXPECT_EQ(d.inflow, k.group == 1 ? 1 : 0);
        const double x = k.group == 1 ? 0.0 : 4.0;
        const std::vector<double> ys = k.wet ? std::vector<double>{1.5, 2.5, 3.5} : std::vector<double>{0.5, 1.5, 2.5, 3.5};
        EXPECT_EQ(sideText(d), midPoints(x, ys));
        EXPECT_EQ(d.nosides, static_cast<int>(ys.size()));
        EXPECT_EQ(d.surfno, k.facesPerPoint * d.nosides);
        EXPECT_DOUBLE_EQ(d.area, 0.5 * d.surfno);
        if (d.surfno > 0) {
            const int c = Fcell1[d.surflist[0]] ? Fcell1[d.surflist[0]] : Fcell2[d.surflist[0]];
            EXPECT_EQ(Cgroup[c], k.group == 1 ? 1 : -2);
        } else {
            EXPECT_NE(log().find("Warning: Zero inflow/outflow area for discharge group no. " +
                                 std::to_string(k.group) + "\n"),
                      std::string::npos);
        }
        // The other group is not touched.
        EXPECT_EQ(DischargeGroups[3 - k.group].nosides, 0);
    }
}

TEST_F(DefaultGroups, DischargeFlagAndAuxiliaryValue) {
    struct Case {
        double f237;        // m3/s, -1 not given
        double recorded;    // kg/s already in the record
        double discharge;   // expected
        int f263;           // -1 not given
        int zerogradient;   // expected (the record held 1)
    };
    const Case cases[] = {
        {2.5, 0.0, 2500.0, -1, 0},      // F 237 fills an empty record
        {2.5, 7000.0, 7000.0, -1, 0},   // a discharge from the grid files or the editor stays
        {-1, 0.0, 0.0, 1, 1},           // no F 237: nothing; F 263 1 is taken
        {-1, 4000.0, 4000.0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 237 " << k.f237 << ", record " << k.recorded << ", F 263 " << k.f263);
        resetCaseState();
        build();
        Fint(314, 1) = 1;
        Fint(314, 2) = 1;
        for (int g : {1, 2}) {
            F237Discharge[g] = k.f237;
            F263ZeroGradient[g] = k.f263;
            DischargeGroup& d = DischargeGroups[g];
            d.discharge = k.recorded;
            d.zerogradient = 1;
            d.auxvalue = 3.0;
            d.surfno = 77;  // stale
        }
        defaultDischargeGroups();
        for (int g : {1, 2}) {
            const DischargeGroup& d = DischargeGroups[g];
            EXPECT_DOUBLE_EQ(d.discharge, k.discharge);
            EXPECT_EQ(d.zerogradient, k.zerogradient);
            EXPECT_EQ(d.auxvalue, 0.0);
            EXPECT_EQ(d.surfno, 8);  // four side points, two cells each
        }
    }
}

TEST_F(DefaultGroups, OptionFourKeepsItsSidePointsAfterTheFirstIteration) {
    build();
    Fint(314, 1) = 4;
    Iter = 0;
    defaultDischargeGroups();
    const DischargeGroup& d = DischargeGroups[1];
    const std::string first = sideText(d);
    EXPECT_EQ(d.nosides, 4);
    EXPECT_EQ(d.surfno, 8);

    // Later the edge dries partly: option 4 keeps its points and only
    // reassigns the faces (one column now dry), option 2 takes the wet ones.
    dryFirstSegments();
    zval[2][2][0] = 0;  // the column at the first side point holds no cells
    Iter = 5;
    defaultDischargeGroups();
    EXPECT_EQ(sideText(d), first);
    EXPECT_EQ(d.surfno, 6);

    Fint(314, 1) = 2;
    defaultDischargeGroups();
    EXPECT_EQ(sideText(d), midPoints(0.0, {1.5, 2.5, 3.5}));
    Iter = 0;
}

TEST_F(DefaultGroups, DryWestEdgeGivesNoSidePointsAndTheZeroAreaWarning) {
    build();
    Fint(314, 1) = 2;
    for (int j = 1; j <= 5; ++j) zval[1][j][nk] = zval[1][j][1] - 0.01;  // below the bed
    defaultDischargeGroups();
    EXPECT_EQ(DischargeGroups[1].nosides, 0);
    EXPECT_EQ(DischargeGroups[1].surfno, 0);
    EXPECT_NE(log().find("\nWarning: Zero inflow/outflow area for discharge group no. 1\n"
                         "Possible problem: levels in discharge struct below bed\n"
                         "Top level group 1: 999, top node: 3\n"
                         "Low level group 1: 1\n"),
              std::string::npos);
}

TEST_F(DefaultGroups, EdgeLongerThanTheSidePointListIsRefused) {
    // A block edge of 5001 segments: more side points than a group holds.
    ni = 4;
    nj = 5003;
    nk = 3;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    NoBlocks = 1;
    BlockTable[1].istart = 2;
    BlockTable[1].iend = 2;
    BlockTable[1].jstart = 1;
    BlockTable[1].jend = 5001;
    Fint(314, 2) = 1;
    EXPECT_EXIT(defaultDischargeGroups(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error: discharge group 2 needs 5001 side points, at most 5000 are possible\n"),
              std::string::npos);
    // One segment less fits.
    BlockTable[1].jend = 5000;
    defaultDischargeGroups();
    EXPECT_EQ(DischargeGroups[2].nosides, 5000);
}

// A group the user edited (a column picked into it, its discharge typed)
// stays as the user made it at every later set-up, which the grid rebuilds
// call; its faces follow the grid from its own side points. The group the
// user left alone is set up again. The log says so once per edit.
TEST_F(DefaultGroups, GroupsTheUserEditedStayAsTheUserMadeThem) {
    build();
    Fint(314, 1) = 1;
    Fint(314, 2) = 1;
    F237Discharge[1] = F237Discharge[2] = 10.0;
    defaultDischargeGroups();
    DischargeGroup& in = DischargeGroups[1];
    ASSERT_EQ(in.nosides, 4);
    // The editor adds the south face of column (2, 2) and the dialog 15 m3/s.
    in.sidex[4] = 0.5;
    in.sidey[4] = 0.0;
    in.nosides = 5;
    in.discharge = 15000.0;
    markDischargeGroupEdited(1);
    DischargeGroups[2].discharge = 12000.0;  // not through the editor: no edit

    const std::string kept = "Discharge group 1 keeps the side points, faces and discharge given in the discharge "
                             "editor; F 314 does not set it up again in this session\n";
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        in.surfno = 0;  // the faces of before the rebuild
        defaultDischargeGroups();
        EXPECT_EQ(in.nosides, 5);
        EXPECT_EQ(sideText(in), midPoints(0.0, {0.5, 1.5, 2.5, 3.5}) + midPoints(0.5, {0.0}));
        EXPECT_EQ(in.surfno, 10) << "five columns of two cells";
        EXPECT_DOUBLE_EQ(in.discharge, 15000.0);
        EXPECT_EQ(DischargeGroups[2].nosides, 4);
        EXPECT_EQ(sideText(DischargeGroups[2]), midPoints(4.0, {0.5, 1.5, 2.5, 3.5}));
        EXPECT_EQ(occurrences(log(), kept), 1);
    }
    // Emptied by the user: it stays empty, without the zero-area warning.
    in.nosides = 0;
    in.surfno = 0;
    markDischargeGroupEdited(1);
    defaultDischargeGroups();
    EXPECT_EQ(in.nosides, 0);
    EXPECT_EQ(in.surfno, 0);
    EXPECT_EQ(occurrences(log(), kept), 2);
    EXPECT_EQ(log().find("Zero inflow/outflow area for discharge group no. 1"), std::string::npos);
    // A new case (the control file read again) forgets the edits.
    resetDischargeGroups();
    defaultDischargeGroups();
    EXPECT_EQ(in.nosides, 4);
}

// Side points the set-up did not place itself (a grid file's, read with U)
// are replaced by the automatic ones: the log says so, once per group.
TEST_F(DefaultGroups, SidePointsOfAGridFileGiveWayWithALogLine) {
    build();
    Fint(314, 1) = 1;
    DischargeGroup& d = DischargeGroups[1];
    d.sidex[0] = 0.0;
    d.sidey[0] = 1.5;
    d.sidex[1] = 0.5;
    d.sidey[1] = 0.0;
    d.nosides = 2;
    const std::string line = "Discharge group 1: F 314 sets up its side points anew along the block side, in place "
                             "of the 2 it had (from the grid file); without F 314 the group stays as it was saved\n";
    // Group 2 read with the very points the set-up places: nothing to say.
    Fint(314, 2) = 1;
    const double east[] = {0.5, 1.5, 2.5, 3.5};
    for (int p = 0; p < 4; ++p) {
        DischargeGroups[2].sidex[p] = 4.0;
        DischargeGroups[2].sidey[p] = east[p];
    }
    DischargeGroups[2].nosides = 4;
    defaultDischargeGroups();
    EXPECT_EQ(d.nosides, 4);
    defaultDischargeGroups();
    EXPECT_EQ(occurrences(log(), line), 1);
    EXPECT_EQ(occurrences(log(), "Discharge group 2:"), 0);
}

// A grid file's discharge gives way to F 237, and the log says which value
// the run uses and why; equal values, no F 237 or a file without a
// discharge need no line.
TEST_F(DefaultGroups, SavedDischargeGivesWayToF237WithALogLine) {
    build();
    const struct {
        double f237, saved, used;
        bool told;
    } cases[] = {{10.0, 15000.0, 10000.0, true}, {10.0, 10000.0, 10000.0, false},
                 {-1.0, 15000.0, 15000.0, false}, {10.0, 0.0, 10000.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        const std::size_t before = occurrences(log(), "Discharge group 3: the run uses");
        F237Discharge[3] = c.f237;
        DischargeGroups[3].discharge = c.saved;
        overrideSavedDischarge(3, "unstruc");
        EXPECT_DOUBLE_EQ(DischargeGroups[3].discharge, c.used);
        EXPECT_EQ(occurrences(log(), "Discharge group 3: the run uses") - before, c.told ? 1u : 0);
    }
    EXPECT_NE(log().find("Discharge group 3: the run uses 10 m3/s from F 237 in the control file, not the 15 m3/s "
                         "saved in 'unstruc'; remove F 237 3 to use the saved discharge\n"),
              std::string::npos);
}

}  // namespace

