// Reading of the geodata bed points: the five file forms and the partitioned
// name, the lettered records (E, S, Z), the raster that becomes block 1, the
// errors, and the publication of new arrays beside the earlier ones.
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/grid/geodata.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace geodata_test {

namespace {

using ::testing::ExitedWithCode;

struct Point {
    double x, y, z;
};

class Geodata : public CaseFolderTest {
protected:
    std::string bedLog() const { return readFile("ravavu.bed"); }
    void expectPoints(const std::vector<Point>& want, const std::string& what) {
        ASSERT_EQ(NoGeoPoints.load(), static_cast<int>(want.size())) << what;
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(xg[k], want[k].x) << what << " point " << k;
            EXPECT_EQ(yg[k], want[k].y) << what << " point " << k;
            EXPECT_EQ(zg[k], want[k].z) << what << " point " << k;
        }
        EXPECT_GE(GeoPointCapacity.load(), static_cast<int>(want.size()) + 5002) << what;
        // The spare room is zero-filled.
        EXPECT_EQ(xg[want.size()], 0.0) << what;
        EXPECT_EQ(zg[GeoPointCapacity.load() - 1], 0.0) << what;
    }
};

}  // namespace

TEST_F(Geodata, EveryListFormGivesThePointsInFileOrder) {
    struct Case {
        const char* file;
        const char* content;
    };
    const std::vector<Point> want = {{1.5, 2, 3}, {-4, 5, 6.25}, {7, 8, -9}};
    const Case cases[] = {
        {"geodata", "Survey 2024 of the reach\nE 1.5 2 3\n  E -4\n 5 6.25 E 7 8 -9\nZ 0 0 0\n"},
        {"geodatk", "3,1.5,2,3,\n1,-4,5,6.25,\n2,7,8,-9,\n"},
        {"geodatm", "1.5,2,3\n-4,5,6.25\n7,8,-9\n"},
        {"geodatn", "1.5 2 3\n-4 5 6.25\n7 8 -9\n"},
    };
    for (const Case& c : cases) {
        resetCaseState();
        for (const char* f : {"geodata", "geodatk", "geodatm", "geodatn"}) std::filesystem::remove(f);
        writeFile(c.file, c.content);
        EXPECT_EQ(readGeodata(), 0.0) << c.file;
        expectPoints(want, c.file);
        const std::string text = bedLog();
        EXPECT_EQ(text, "Number of points in geodata file: 3\nNumber of points read from geodata file: 3\n") << c.file;
    }
}

TEST_F(Geodata, TheFirstFileFoundDecidesAndAPartitionedRunReadsOnlyItsOwn) {
    writeFile("geodatn", "1 1 1\n");
    writeFile("geodatm", "2,2,2\n");
    EXPECT_EQ(readGeodata(), 0.0);
    expectPoints({{2, 2, 2}}, "geodatm before geodatn");

    writeFile("geodata", "E 3 3 3 Z");
    feedDataSets("F 308 2\n");
    std::filesystem::remove("ravavu.bed");
    EXPECT_EQ(readGeodata(), -2.0);
    EXPECT_FALSE(std::filesystem::exists("ravavu.bed")) << "no reader's log of a file not read";
    EXPECT_TRUE(contains(log(), "Could not open file geodata (geodata.mpi2)\n")) << log();
    writeFile("geodata.mpi2", "E 4 4 4\nE 5 5 5\nZ 0 0 0\n");
    EXPECT_EQ(readGeodata(), 0.0);
    expectPoints({{4, 4, 4}, {5, 5, 5}}, "geodata.mpi2");
}

// Without a geodata file the miss is said in the log and the status line;
// no "ravavu.bed" is begun (it held nothing but the miss), and one of an
// earlier read goes, as a read replaces it (the bed interpolation would
// append to it as if it were this read's).
TEST_F(Geodata, NoFileLeavesNoPointsAndNoReadersLog) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "after an earlier read" : "the first read");
        std::filesystem::remove("ravavu.bed");
        if (earlier) writeFile("ravavu.bed", "Number of points read from geodata file: 3\n");
        EXPECT_EQ(readGeodata(), -2.0);
        EXPECT_FALSE(std::filesystem::exists("ravavu.bed"));
        EXPECT_TRUE(contains(log(), "Could not open file geodata/geodatk/geodatm (nor geodatn or trumvel)\n")) << log();
        EXPECT_EQ(StatusText.get(), "could not open file geodata, geodatk, geodatm, geodatn or trumvel ");
        EXPECT_EQ(NoGeoPoints.load(), 0);
        EXPECT_EQ(xg, nullptr);
    }
}

TEST_F(Geodata, LetteredRecords) {
    // A title word starting with E ended the file at once, every point
    // after it dropped: refused with its line. After the last point it still
    // ends the points, said in the log.
    writeFile("geodata", "Elbe survey\nE 1 2 3\nZ 0 0 0\n");
    EXPECT_EXIT(readGeodata(), ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(endsWith(log(), "Error in geodata, line 1: Elbe survey: a word beginning with E, which would start a "
                                "record, with records after it (a header line?); the records of geodata start with "
                                "their letter (E, S or Z)\n"))
        << log();
    writeFile("geodata", "E 1 2 3\nElbe survey\n");
    EXPECT_EQ(readGeodata(), 0.0);
    EXPECT_EQ(NoGeoPoints.load(), 1);
    EXPECT_TRUE(contains(log(), "Warning: geodata, line 2: Elbe survey: a word beginning with E ends the bed points"))
        << log();

    // A Z anywhere ends the file; S sets the region; the scale and offset of F 225.
    feedDataSets("F 225 2 10\n");
    writeFile("geodata", "S 0 1 100 200\nE 1 2 3\nE 4 5 6 Z E 7 8 9\n");
    EXPECT_EQ(readGeodata(), 0.0);
    expectPoints({{12, 14, 16}, {18, 20, 22}}, "scaled");
    EXPECT_EQ(GeoRegionValid, 1);
    EXPECT_EQ(GeoRegion[2], 100.0);
    EXPECT_EQ(GeoRegion[3], 200.0);
    EXPECT_EQ(GeoPointMark[0], 0);

    // A region with xmin > xmax is not valid; the points are read as usual.
    // (A point beyond the plan coordinates of any map, x of 2e12, is refused
    // with its line: the log line of such an x is never reached.)
    feedDataSets("F 225 1 0\n");
    writeFile("geodata", "S 10 0 5 20\nE 5e7 1 1\nZ 0 0 0\n");
    EXPECT_EQ(readGeodata(), 0.0);
    expectPoints({{5e7, 1, 1}}, "large x");
    EXPECT_EQ(GeoRegionValid, 0);
}

TEST_F(Geodata, NewArraysNeverShrinkAndTheEarlierOnesStay) {
    std::string many;
    for (int k = 0; k < 20; ++k) many += "E " + std::to_string(k) + " 0 1\n";
    writeFile("geodata", many + "Z");
    ASSERT_EQ(readGeodata(), 0.0);
    const double* first = xg;
    EXPECT_EQ(GeoPointCapacity.load(), 5022);

    writeFile("geodata", "E 100 0 1\nZ");
    ASSERT_EQ(readGeodata(), 0.0);
    EXPECT_EQ(NoGeoPoints.load(), 1);
    EXPECT_EQ(xg[0], 100.0);
    EXPECT_NE(xg, first);
    // A view that still holds the first arrays reads them unchanged.
    EXPECT_EQ(first[19], 19.0);
    EXPECT_EQ(GeoPointCapacity.load(), 5022);
}

TEST_F(Geodata, RasterBecomesBlockOneWhenThereIsNoGrid) {
    readControl("G 1 6 7 3 1\n");
    NoBlocks = 0;
    writeFile("trumvel", "3 4\n0 2 4 6\n10 1 2 3 4\n20 5 6 7 8\n30 9 10 11 12\n");
    EXPECT_EQ(readGeodata(), 0.0);
    ASSERT_EQ(NoGeoPoints.load(), 12);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            const int k = (r - 1) * 4 + (c - 1);
            EXPECT_EQ(xg[k], 10.0 * r) << r << " " << c;
            EXPECT_EQ(yg[k], 2.0 * (c - 1)) << r << " " << c;
            EXPECT_EQ(zg[k], k + 1.0) << r << " " << c;
            EXPECT_EQ(Xgrid[r][c], 10.0 * r);
            EXPECT_EQ(Ygrid[r][c], 2.0 * (c - 1));
            EXPECT_EQ(zval[r][c][1], k + 1.0);
        }
    ASSERT_EQ(NoBlocks, 1);
    EXPECT_EQ(BlockTable[1].istart, 2);
    EXPECT_EQ(BlockTable[1].iend, 3);
    EXPECT_EQ(BlockTable[1].jstart, 2);
    EXPECT_EQ(BlockTable[1].jend, 4);

    // With a grid in place only the points are taken.
    Xgrid[1][1] = -1;
    writeFile("trumvel", "2 2\n0 1\n5 1 2\n6 3 4\n");
    EXPECT_EQ(readGeodata(), 0.0);
    EXPECT_EQ(NoGeoPoints.load(), 4);
    EXPECT_EQ(xg[3], 6.0);
    EXPECT_EQ(Xgrid[1][1], -1.0);
    EXPECT_EQ(BlockTable[1].iend, 3);
}

TEST_F(Geodata, FaultyRasterEndsTheProgram) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"3\n", "Error reading file, two integers are required initially\n\n"},
        {"2 3\n0 1 x\n", "Error reading file, first line, j=3\n\n"},
        {"2 3\n0 1 2\n5 1 2 3\n", "Error reading file, first number line, j=2\n\n"},
        {"2 3\n0 1 2\n5 1 2 3\n6 4 x\n", "Error reading file, line 2, number, 2\n\n"},
        {"-2 3\n", "Error in trumvel, line 1: raster of -2 x 3 points does not fit the G 1 grid\n"},
        {"100000 100000\n", "Error in trumvel, line 1: raster of 100000 x 100000 points does not fit the G 1 grid\n"},
        {"6 3\n", "Error in trumvel, line 1: raster of 6 x 3 points does not fit the G 1 grid\n"},
    };
    for (const Case& c : cases) {
        readControl("G 1 6 7 3 1\n");
        NoBlocks = 0;
        writeFile("trumvel", c.content);
        EXPECT_EXIT(readGeodata(), ExitedWithCode(exitStatus(-1)), "") << c.content;
        EXPECT_TRUE(contains(bedLog(), c.message)) << c.content << bedLog();
    }
}

TEST_F(Geodata, UnwritableBedLog) {
    std::filesystem::create_directory("ravavu.bed");
    writeFile("geodata", "E 1 2 3\nZ");
    StatusText.set("");
    EXPECT_EQ(readGeodata(), -1.0);
    EXPECT_EQ(StatusText.get(), "cannot open file 'ravavu.bed' ");
    EXPECT_EQ(NoGeoPoints.load(), 0);
}

// A level typed with a decimal comma (`E 12 4 -0,025`, as a spreadsheet of a
// comma-decimal locale writes it) was read as its integer part: every point a
// flat bed, "33 points usable", exit 0. Such a value, or one with a slash, a
// sign or a letter after its digits, refuses the file with its name, line and
// text, in each form of the file that separates values by blanks; whole
// numbers in any of their forms read as typed.
TEST_F(Geodata, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const struct Form {
        const char* file;
        const char* content;  // '@' stands for the value under test, on line `line`
        int line;
        const char* lineText;
        bool y;  // the value is the second point's y, else its level
    } forms[] = {
        {"geodata", "Survey of the reach\nE 1 2 3\nE 12 4 @\nE 7 8 -9\nZ 0 0 0\n", 3, "E 12 4 @", false},
        {"geodata", "E 1 2 3\r\nE 12 @ 0.5\r\nE 7 8 -9\r\n", 2, "E 12 @ 0.5", true},
        {"geodatn", "1 2 3\n12 4 @\n7 8 -9\n", 2, "12 4 @", false},
    };
    for (const Form& f : forms)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(std::string(f.file) + ": " + line);
            EXPECT_EXIT(
                {
                    writeFile(f.file, typedInto(f.content, v.typed));
                    readGeodata();
                },
                ExitedWithCode(exitStatus(-1)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine(f.file, f.line, line, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
            std::filesystem::remove(f.file);
        }
    // A value left empty, a blank inside a number ("1 000": the next point's
    // values were taken for this one's, or the number after the level was
    // passed over), the file cut in the line.
    for (const Form& f : forms)
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(std::string(f.file) + ", " + d.name);
            EXPECT_EXIT(
                {
                    writeFile(f.file, damaged.content);
                    readGeodata();
                },
                ExitedWithCode(exitStatus(-1)), "");
            EXPECT_TRUE(refusesLine(log(), f.file, f.line, damaged.line, d.says)) << log();
            std::filesystem::remove(f.file);
        }
    for (const Form& f : forms)
        for (const WholeNumber& v : numbersReadAsTyped()) {
            SCOPED_TRACE(std::string(f.file) + ": " + v.typed);
            resetCaseState();
            writeFile(f.file, typedInto(f.content, v.typed));
            ASSERT_EQ(readGeodata(), 0.0);
            ASSERT_EQ(NoGeoPoints.load(), 3);
            EXPECT_DOUBLE_EQ(f.y ? yg[1] : zg[1], v.value);
            EXPECT_DOUBLE_EQ(zg[2], -9.0);
            std::filesystem::remove(f.file);
        }
}

// The comma-separated forms: a decimal comma is one value too many, an empty
// value between two commas a value missing, a word for no number refused,
// each with the line; the trailing comma of "geodatk" and blanks around the
// commas read as before.
TEST_F(Geodata, TheCommaFormsRefuseWhatIsNoValueWithTheLine) {
    const struct {
        const char* file;
        const char* content;
        const char* said;  // empty: read, 3 points
    } cases[] = {
        {"geodatm", "1,2,3\n12,4,0.5\n7, 8 ,-9\n", ""},
        {"geodatk", "1,1,2,3,\n2,12,4,0.5,\n3,7,8,-9,\n", ""},
        {"geodatm", "1,2,3\n12,4,0,95\n7,8,-9\n",
         "Error in geodatm, line 2: 12,4,0,95: a number after the last value of the line, \"95\""},
        {"geodatm", "1,2,3\n12,,0.5\n7,8,-9\n", "Error in geodatm, line 2: 12,,0.5: a value is missing: the line holds 1 of its 3 values"},
        {"geodatk", "1,1,2,3,\n2,12,#N/A,0.5,\n", "Error in geodatk, line 2: 2,12,#N/A,0.5,: the value \"#N/A\" is not a number"},
        {"geodatm", "1,2,3\n12,4", "Error in geodatm, line 2: 12,4: a value is missing: the line holds 2 of its 3 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        resetCaseState();
        if (!*c.said) {
            writeFile(c.file, c.content);
            ASSERT_EQ(readGeodata(), 0.0);
            ASSERT_EQ(NoGeoPoints.load(), 3);
            EXPECT_DOUBLE_EQ(zg[1], 0.5);
            EXPECT_DOUBLE_EQ(yg[2], 8.0);
            std::filesystem::remove(c.file);
            continue;
        }
        EXPECT_EXIT(
            {
                writeFile(c.file, c.content);
                readGeodata();
            },
            ExitedWithCode(exitStatus(-1)), "");
        EXPECT_TRUE(contains(log(), c.said)) << log();
        std::filesystem::remove(c.file);
    }
}

}  // namespace geodata_test
}  // namespace
