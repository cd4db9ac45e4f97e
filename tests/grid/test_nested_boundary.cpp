// The nested-block boundary list (order, the F 280 and F 241 options, the
// capacity of F 65 4th) and the corner-cell codes of markCornerCells.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/grid/nested_boundary.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <array>
#include <string>
#include <vector>

namespace {
namespace nested_boundary_test {

using NestedBoundary = CaseFolderTest;

namespace {

struct Entry {
    int cell, face, block;
    bool operator==(const Entry& o) const { return cell == o.cell && face == o.face && block == o.block; }
};

std::vector<Entry> listed() {
    std::vector<Entry> v;
    for (int n = 1; n <= NoInterfaceFaces; ++n) v.push_back({InterfaceCell[n], InterfaceFace[n], InterfaceBlock[n]});
    return v;
}

void PrintTo(const Entry& e, std::ostream* os) { *os << "(" << e.cell << "," << e.face << "," << e.block << ")"; }

// Two columns side by side, one cell each: cell 1 west, cell 2 east.
BoxGridShape twoColumns() {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 1;
    s.nz = 1;
    return s;
}

}  // namespace

TEST_F(NestedBoundary, NoNestedBlocksNoList) {
    BoxGridShape s;
    s.nx1 = 2;
    s.nx2 = 2;
    buildBoxGrid(s);
    NoInterfaceFaces = 7;  // left from an earlier grid
    EXPECT_EQ(listNestedBoundaryCells(), 0);
    EXPECT_EQ(NoInterfaceFaces, 0);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NE(Ckind[c], 2) << c;
}

// Per cell the sides e, s, w, n and then the top; F 280 3 keeps only the
// west faces, F 241 1 adds the tops.
TEST_F(NestedBoundary, OrderAndOptions) {
    const BoxGridShape s = twoColumns();
    buildBoxGrid(s);
    BlockTable[1].nested = 1;
    const int a = boxCell(s, 0, 0, 0), b = boxCell(s, 1, 0, 0);
    const struct {
        int f280, f241;
        std::vector<Entry> expected;
    } cases[] = {
        {0, 0, {{a, Csurfs[a], 1}, {a, Csurfw[a], 1}, {a, Csurfn[a], 1},
                {b, Csurfe[b], 1}, {b, Csurfs[b], 1}, {b, Csurfn[b], 1}}},
        {0, 1, {{a, Csurfs[a], 1}, {a, Csurfw[a], 1}, {a, Csurfn[a], 1}, {a, Csurft[a], 1},
                {b, Csurfe[b], 1}, {b, Csurfs[b], 1}, {b, Csurfn[b], 1}, {b, Csurft[b], 1}}},
        {3, 0, {{a, Csurfw[a], 1}}},
        {3, 1, {{a, Csurfw[a], 1}, {a, Csurft[a], 1}, {b, Csurft[b], 1}}},
    };
    for (const auto& c : cases) {
        Fint(280) = c.f280;
        Fint(241) = c.f241;
        EXPECT_EQ(listNestedBoundaryCells(), 0);
        EXPECT_EQ(listed(), c.expected) << "F 280 " << c.f280 << ", F 241 " << c.f241;
        EXPECT_EQ(Ckind[a], 2);
        EXPECT_EQ(Ckind[b], 2);
    }
}

// A nested block joined to its parent lists no face on the joined side, only
// the block's cells get Ckind 2, and the entries name the block; the cells
// of a column are walked bottom-up.
TEST_F(NestedBoundary, JoinedSideAndColumnsOfSeveralCells) {
    BoxGridShape s;
    s.nx1 = 1;
    s.nx2 = 1;
    s.ny = 1;
    s.nz = 2;
    buildBoxGrid(s);
    BlockTable[2].nested = 1;
    Fint(241) = 1;
    EXPECT_EQ(listNestedBoundaryCells(), 0);
    const int lower = boxCell(s, 1, 0, 0), upper = boxCell(s, 1, 0, 1);
    const std::vector<Entry> expected = {
        {lower, Csurfe[lower], 2}, {lower, Csurfs[lower], 2}, {lower, Csurfn[lower], 2},
        {upper, Csurfe[upper], 2}, {upper, Csurfs[upper], 2}, {upper, Csurfn[upper], 2}, {upper, Csurft[upper], 2},
    };
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(Ckind[lower], 2);
    EXPECT_EQ(Ckind[upper], 2);
    EXPECT_NE(Ckind[boxCell(s, 0, 0, 0)], 2);
    EXPECT_NE(Ckind[boxCell(s, 0, 0, 1)], 2);
}

// The list holds F 65 4th - 1 entries: exactly that many complete, one more
// gives -46 with a log line, keeping what was listed.
TEST_F(NestedBoundary, CapacityOfTheList) {
    const BoxGridShape s = twoColumns();
    buildBoxGrid(s);
    BlockTable[1].nested = 1;
    const int needed = 6;
    Fint(65, 4) = needed + 1;
    EXPECT_EQ(listNestedBoundaryCells(), 0);
    EXPECT_EQ(NoInterfaceFaces, needed);
    EXPECT_EQ(log().find("interface list is full"), std::string::npos);

    Fint(65, 4) = needed;
    EXPECT_EQ(listNestedBoundaryCells(), -46);
    EXPECT_EQ(NoInterfaceFaces, needed - 1);
    EXPECT_NE(log().find("Error: nested-block interface list is full. Increase the 4th integer on the F 65 data set\n"),
              std::string::npos);

    // Without room at all nothing is written.
    Fint(65, 4) = 0;
    EXPECT_EQ(listNestedBoundaryCells(), -46);
    EXPECT_EQ(NoInterfaceFaces, 0);
}

// markCornerCells on a 3 x 3 single-layer grid: codes set on cells by column
// (ix, iy), the expected codes after the pass.
TEST_F(NestedBoundary, CornerCellCodes) {
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 3;
    s.nz = 1;
    buildBoxGrid(s);
    struct Code {
        int ix, iy, code;
    };
    const struct {
        const char* name;
        int f235;
        std::vector<Code> set, expected;
    } cases[] = {
        {"1 e2 n4", 1, {{0, 0, 1}, {1, 0, 2}, {0, 1, 4}}, {{0, 0, 13}, {1, 0, 14}, {0, 1, 24}}},
        {"1 e2", 5, {{0, 0, 1}, {1, 0, 2}}, {{0, 0, 5}, {1, 0, 6}}},
        {"1 n4 ne3", 30, {{0, 0, 1}, {0, 1, 4}, {1, 1, 3}}, {{0, 0, 23}, {0, 1, 22}, {1, 1, 21}}},
        {"1 n4", 1, {{0, 0, 1}, {0, 1, 4}}, {{0, 0, 12}, {0, 1, 11}}},
        {"3 s2 w4", 1, {{1, 1, 3}, {1, 0, 2}, {0, 1, 4}}, {{1, 1, 19}, {1, 0, 18}, {0, 1, 20}}},
        {"3 s2", 1, {{1, 1, 3}, {1, 0, 2}}, {{1, 1, 8}, {1, 0, 7}}},
        {"3 w4", 1, {{1, 1, 3}, {0, 1, 4}}, {{1, 1, 9}, {0, 1, 10}}},
        // Cell (0, 0) comes first and turns its east neighbour's 2 into 6,
        // which the code-3 cell north of it then sees.
        {"earlier change seen", 1, {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}}, {{0, 0, 5}, {1, 0, 6}, {1, 1, 3}}},
        {"1 alone", 1, {{1, 1, 1}}, {{1, 1, 1}}},
        {"F 235 0", 0, {{0, 0, 1}, {1, 0, 2}, {0, 1, 4}}, {{0, 0, 1}, {1, 0, 2}, {0, 1, 4}}},
        {"F 235 31", 31, {{0, 0, 1}, {1, 0, 2}, {0, 1, 4}}, {{0, 0, 1}, {1, 0, 2}, {0, 1, 4}}},
    };
    for (const auto& c : cases) {
        for (int cell = 0; cell <= NoCells; ++cell) Ctrekant[cell] = 0;
        for (const Code& k : c.set) Ctrekant[boxCell(s, k.ix, k.iy, 0)] = k.code;
        Fint(235) = c.f235;
        markCornerCells();
        std::vector<int> want(NoCells + 1, 0);
        for (const Code& k : c.expected) want[boxCell(s, k.ix, k.iy, 0)] = k.code;
        for (int cell = 0; cell <= NoCells; ++cell) EXPECT_EQ(Ctrekant[cell], want[cell]) << c.name << ", cell " << cell;
    }
}

}  // namespace nested_boundary_test
}  // namespace
