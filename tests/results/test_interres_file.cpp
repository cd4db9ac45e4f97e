// The point list of "interpol" and the point results "interres", "interres30"
// and "interres40".
#include "support/text_search.h"
#include "support/typed_values.h"

#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f3.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/interres_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using ::testing::ExitedWithCode;

// The array counts from 0, so switch 11 is entry 10.
void setS11(int v) { F329Switches[10] = v; }

// Counts matches that do not overlap, as the search goes on behind the whole match: "aa" is found
// once in "aaa". The part must not be empty, because the search would then never move forward.
int countIn(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A line shorter than the head compares as different, so short and empty lines need no check of
// their own.
int linesStartingWith(const std::string& text, const std::string& head) {
    int n = 0;
    for (const std::string& l : linesOf(text))
        if (l.compare(0, head.size(), head) == 0) ++n;
    return n;
}

// ---------------------------------------------------------------- reading

class InterpolReading : public CaseFolderTest {
protected:
    static int countOf(const std::string& text, const std::string& part) { return countIn(text, part); }
};

// A C record is no point of its own. It marks a break after the point before it, which is why the
// break sits on point 0 and the log line counts 2 records.
TEST_F(InterpolReading, PointsBreaksAndTheLogLine) {
    writeFile("interpol", "M 1 2\nC\nM 3 4\n");
    readInterpol();
    ASSERT_EQ(NoInterpolPoints.load(), 2);
    EXPECT_EQ(InterpolX[0], 1);
    EXPECT_EQ(InterpolY[0], 2);
    EXPECT_EQ(InterpolX[1], 3);
    EXPECT_EQ(InterpolY[1], 4);
    EXPECT_EQ(InterpolBreak[0], 1);
    EXPECT_EQ(InterpolBreak[1], 0);
    EXPECT_TRUE(log().find("Have read 2 M/N data sets from the interpol file\n") != std::string::npos);
}

TEST_F(InterpolReading, RecordKinds) {
    struct Case {
        const char* name;
        std::string text;
        int points, measured;
        double avMeasured;
        std::vector<double> x;
        std::vector<int> pending;
        const char* logPart;
    };
    // The N case shows that AvMeasured is a sum of absolute values, 0.5 + 0.25 = 0.75, and not yet
    // a mean. Lower-case letters start no record, as "station" shows. In the last case the first M
    // is character 299999 and counts although its numbers lie beyond 300000, whereas the second M,
    // character 300005, is not seen.
    const Case cases[] = {
        {"no final line end", "M 1 2\nM 3 4", 2, 0, 0, {1, 3}, {0, 0}, nullptr},
        {"N records", "N 1 2 -0.5\nM 3 4\nN 5 6 0.25\n", 3, 2, 0.75, {1, 3, 5}, {0, 0, 0}, nullptr},
        {"T record: time first, pending", "T 100 7 8\n", 1, 0, 0, {7}, {1}, nullptr},
        {"letter inside a word", "station xM 5 6 here\n", 1, 0, 0, {5}, {0}, nullptr},
        {"C before the first point", "C\nM 1 2\n", 1, 0, 0, {1}, {0}, nullptr},
        {"incomplete last record", "M 1 2\nM 12.5", 1, 0, 0, {1}, {0},
         "Warning: incomplete M record in the interpol file is not used\n"},
        {"characters beyond 300000", std::string(299998, ' ') + "M 1 2\nM 3 4\n", 1, 0, 0, {1}, {0}, nullptr},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The file is read once per state, so without the reset the later cases would still see
        // the points of the first. The log is emptied as well, so that a message found belongs to
        // this case.
        resetCaseState();
        writeFile("ravavu", "");
        writeFile("interpol", t.text);
        readInterpol();
        ASSERT_EQ(NoInterpolPoints.load(), t.points);
        EXPECT_EQ(NoMeasuredPoints, t.measured);
        EXPECT_DOUBLE_EQ(AvMeasured, t.avMeasured);
        for (int k = 0; k < t.points; ++k) {
            EXPECT_EQ(InterpolX[k], t.x[k]);
            EXPECT_EQ(InterpolPending[k], t.pending[k]);
        }
        if (t.logPart) {
            EXPECT_TRUE(log().find(t.logPart) != std::string::npos) << log();
        }
    }
}

// Points that give no result are listed by their number in the file: those
// holding a value that is not a number and those more than a grid cell off
// the grid (a 4 m x 3 m box of 1 m cells).
TEST_F(InterpolReading, PointsThatGiveNoResultAreListed) {
    BoxGridShape box;
    buildBoxGrid(box);
    // Point 4 lies 0.9 m and 0.5 m beyond the box, less than a cell, and is accepted; point 5 lies
    // 1.5 m beyond it. For point 6 the x is -50, as the 100 is its time. The loop adds points 7 to
    // 28.
    std::string text = "M 1 1\nM nan 2\nN 2 2 nan\nM 4.9 3.5\nM 5.5 1\nT 100 -50 2\n";
    for (int k = 0; k < 22; ++k) text += "M 1000 " + std::to_string(k) + "\n";
    writeFile("interpol", text);
    readInterpol();
    // The points without a result are still counted. Points 5 to 28 make 24 outside the grid, of
    // which the message lists the first 20 by number and the other 4 as a count.
    ASSERT_EQ(NoInterpolPoints.load(), 28);
    EXPECT_TRUE(log().find("Warning: 2 points of the interpol file hold values that are not numbers and give no "
                           "result: points 2 3\n") != std::string::npos)
        << log();
    EXPECT_TRUE(log().find("Warning: 24 points of the interpol file lie outside the grid (more than one grid cell "
                           "beyond it): points 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 and 4 more\n") !=
                std::string::npos)
        << log();
}

// A value typed with a decimal comma, a slash, a sign or a letter inside or
// right after its digits would put a point elsewhere: the reading ends there
// with the line and its text named (the points before it are used, as before
// a record that is not complete). Whole numbers in any form read as typed,
// also after a byte-order mark and with Windows line ends.
TEST_F(InterpolReading, AValueThatIsNotWhollyANumberEndsTheReadingWithItsLine) {
    const struct {
        const char* content;  // '@' on line 2
        const char* lineText;
    } places[] = {
        {"M 1 2\nM @ 4\nM 5 6\n", "M @ 4"},
        {"M 1 2\nT @ 3 4\nM 5 6\n", "T @ 3 4"},
        {"M 1 2\nN 3 4 @", "N 3 4 @"},  // the last value of the file
    };
    std::vector<NotWhollyANumber> typed = notWhollyNumbers();
    for (const auto& place : places) {
        for (const NotWhollyANumber& v : typed) {
            const std::string line = typedInto(place.lineText, v.typed);
            SCOPED_TRACE(line);
            resetCaseState();
            writeFile("ravavu", "");
            writeFile("interpol", typedInto(place.content, v.typed));
            readInterpol();
            // A word or mark for no number ("nan", "NA", "-") is a point
            // that gives no result, told by its number; the points after it
            // are read.
            if (v.noDigits) {
                // Where the '@' is the last character no record follows, so 2 points remain; in
                // the other two texts the record "M 5 6" is read too and makes 3.
                const int points = place.content[std::string(place.content).size() - 1] == '@' ? 2 : 3;
                EXPECT_EQ(NoInterpolPoints.load(), points);
                EXPECT_TRUE(contains(log(), "Warning: 1 points of the interpol file hold values that are not numbers "
                                            "and give no result: points 2\n"))
                    << log();
                continue;
            }
            EXPECT_EQ(NoInterpolPoints.load(), 1);
            EXPECT_EQ(NoMeasuredPoints, 0);
            const std::string text = log();
            const std::vector<std::string> lines = linesOf(text);
            ASSERT_GE(lines.size(), 2u) << text;
            const std::string& refusal = lines[lines.size() - 2];  // before "Have read 1 ..."
            // A reverse search limited to position 0 is a test for "starts with". The end of the
            // line is checked separately, because the explanation of the refused value stands in
            // between.
            EXPECT_EQ(refusal.rfind(refusalLine("interpol", 2, line, v), 0), 0u) << text;
            EXPECT_TRUE(contains(refusal, v.says)) << refusal;
            EXPECT_TRUE(endsWith(refusal, "; the rest of the interpol file is not used")) << refusal;
        }
    }
    for (const WholeNumber& v : wholeNumbers()) {
        SCOPED_TRACE(v.typed);
        resetCaseState();
        // The text holds two '@', in the N and the T record, and typedInto is applied once for
        // each. The value is thus read both as a measured value just before a Windows line end and
        // as a time in the middle of a record.
        writeFile("interpol", typedInto(typedInto("\xEF\xBB\xBFM 1 2\r\nN 3 4 @\r\nT @ 5 6\r\n", v.typed), v.typed));
        readInterpol();
        ASSERT_EQ(NoInterpolPoints.load(), 3);
        EXPECT_EQ(InterpolX[0], 1);
        EXPECT_EQ(InterpolMeasured[1], v.value);
        EXPECT_EQ(InterpolTime[2], v.value);
        EXPECT_EQ(InterpolY[2], 6);
    }
}

TEST_F(InterpolReading, MeasuredPointsOnlyFromNRecords) {
    writeFile("interpol", "M 1 2\nN 3 4 0.5\nT 1 5 6\n");
    readInterpol();
    // A point without a measurement carries a huge value as its mark. A 0 could not serve, since
    // it is a possible measured bed change.
    EXPECT_GT(InterpolMeasured[0], 1e10);
    EXPECT_EQ(InterpolMeasured[1], 0.5);
    EXPECT_GT(InterpolMeasured[2], 1e10);
    EXPECT_EQ(InterpolTime[2], 1);
}

TEST_F(InterpolReading, MoreThanTenThousandPointsAreCut) {
    std::string text;
    // The x of a point is its number, so InterpolX[9999] = 9999 below shows that the first 10000
    // points are kept and the last five dropped.
    for (int k = 0; k < 10005; ++k) text += "M " + std::to_string(k) + " 1\n";
    text += "C\n";
    writeFile("interpol", text);
    readInterpol();
    ASSERT_EQ(NoInterpolPoints.load(), MaxInterpolPoints);
    EXPECT_EQ(InterpolX[9999], 9999);
    EXPECT_EQ(InterpolBreak[9999], 0);  // the C follows a point that was not kept
    EXPECT_EQ(countOf(log(), "Warning: the interpol file holds more than 10000 points, the rest are not used\n"), 1);
}

TEST_F(InterpolReading, WithoutTheFileNeverTriedAgain) {
    readInterpol();
    // The value -2 records that the file could not be opened. The second call sees it and returns
    // at once, although the file exists by then, and the warning is not repeated.
    EXPECT_EQ(NoInterpolPoints.load(), -2);
    EXPECT_TRUE(log().find("Warning: Have not been able to open interpol file\n\n") != std::string::npos);
    writeFile("interpol", "M 1 2\n");
    readInterpol();
    EXPECT_EQ(NoInterpolPoints.load(), -2);
    EXPECT_EQ(countOf(log(), "Have not been able to open"), 1);
}

TEST_F(InterpolReading, TwoThreadsReadOnce) {
    std::string text;
    for (int k = 0; k < 5000; ++k) text += "M " + std::to_string(k) + " 1\n";
    writeFile("interpol", text);
    // Each thread writes its own element, and both are joined before the values are read. A thread
    // that comes second must wait until the points are complete: returning early would show it a
    // count other than 5000. The single log line proves that the file was read once.
    int seen[2] = {0, 0};
    std::thread a([&] {
        readInterpol();
        seen[0] = NoInterpolPoints.load();
    });
    std::thread b([&] {
        readInterpol();
        seen[1] = NoInterpolPoints.load();
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], 5000);
    EXPECT_EQ(seen[1], 5000);
    EXPECT_EQ(countOf(log(), "Have read 5000 M/N data sets"), 1);
    EXPECT_EQ(InterpolX[4999], 4999);
}

TEST_F(InterpolReading, LogThatCannotBeOpenedEndsTheRun) {
    // The log file makes way for a directory of the same name, so it cannot be opened for writing
    // and the reading ends with status -3.
    std::remove("ravavu");
    ::mkdir("ravavu", 0755);
    EXPECT_EXIT(readInterpol(), ExitedWithCode(exitStatus(-3)), "");
}

// ---------------------------------------------------------------- interres

class InterresTest : public ResultsTest {
protected:
    // The switches are global and outlive a test, so S11 is cleared both before and after each
    // test of this class.
    void SetUp() override {
        ResultsTest::SetUp();
        setS11(0);
    }
    void TearDown() override {
        setS11(0);
        ResultsTest::TearDown();
    }
    // The value -1 means "not read yet". Without it the next writeInterres would go on using the
    // points of an earlier reading, since a file once read is not looked at again.
    void points(const std::string& text) {
        writeFile("interpol", text);
        NoInterpolPoints = -1;
    }
    // 3 x 3 columns of 1 m x 1 m, nz cells of 0.1 m.
    void column(int nz) {
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 3;
        s.nz = nz;
        s.dz = 0.1;
        build(s);
        // Velocities 3 and 4 give a speed of exactly 5, the value expected where only the speed is
        // written.
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 3;
            Cyvel[c] = 4;
        }
    }
};

// Both headers are compared as whole text, so a change of wording in the writer has to be made
// here too.
const char* const ProfileHeader =
    "Variables: z-coordinate, velocity-x, velocity-y, velocity-z, k, epsilon, sediment sizes, bed cell height\n";
const char* const LevelHeader = "Variables: x-coordinate, y-coordinate, bed level, surface level, slide movement, "
                                "bed movement, original bed, limit movable bed level\n";

TEST_F(InterresTest, WithoutInterpolHeadersOnceThenNothing) {
    build();
    Fint(48) = 1;
    ProfileSamples = 3;
    // The first call writes the header and only then finds that there are no points. The second
    // call knows this from the -2 and does not even create the file. In both cases the sample
    // count goes back to 0, so that sums do not go on growing for a file that is not written.
    writeInterres(0);
    EXPECT_EQ(readFile("interres"), LevelHeader);
    EXPECT_EQ(NoInterpolPoints.load(), -2);
    EXPECT_EQ(ProfileSamples, 0);
    std::remove("interres");
    ProfileSamples = 3;
    writeInterres(0);
    EXPECT_FALSE(fileExists("interres"));
    EXPECT_EQ(ProfileSamples, 0);
}

TEST_F(InterresTest, NamesAndHeaders) {
    build();
    struct Case {
        const char* name;
        int numbered, p10, p15, f48, f309, s11;
        std::vector<std::string> files;
        std::string text;
    };
    // A numbered call, P 10 and P 15 each lead to a numbered file name. The P 10 case starts at
    // .000 again after two numbered files, so the number is not a running count of the calls. With
    // both headers the one for profiles comes first. The S11 17 case writes its average as 0 when
    // there is no point to divide by.
    const Case cases[] = {
        {"fixed name", 0, 0, 0, 1, 0, 0, {"interres"}, LevelHeader},
        {"numbered call", 1, 0, 0, 1, 0, 0, {"interres.000", "interres.001"}, LevelHeader},
        {"P 10", 0, 1, 0, 0, 101, 0, {"interres.000"}, ProfileHeader},
        {"P 15", 0, 0, 1, 0, 0, 16, {"interres.000"}, ProfileHeader},
        {"both headers", 0, 0, 0, 1, 101, 0, {"interres"}, std::string(ProfileHeader) + LevelHeader},
        {"S11 17", 0, 0, 0, 0, 0, 17, {"interres"}, std::string(LevelHeader) + "Average slide movement: 0.000000\n"},
        {"S11 7", 0, 0, 0, 0, 0, 7, {"interres"}, LevelHeader},
        {"F 48 5", 0, 0, 0, 5, 0, 0, {"interres"}, ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        for (const char* n : {"interres", "interres.000", "interres.001"}) std::remove(n);
        // With 0 points the file counts as read, so the writer neither looks for "interpol" nor
        // adds records, and what remains is the headers.
        NoInterpolPoints = 0;
        Pint(10) = t.p10;
        Pint(15) = t.p15;
        Fint(48) = t.f48;
        Fint(309) = t.f309;
        setS11(t.s11);
        for (std::size_t n = 0; n < t.files.size(); ++n) writeInterres(t.numbered);
        for (const std::string& f : t.files) EXPECT_EQ(readFile(f), t.text) << f;
    }
}

TEST_F(InterresTest, ProfileAveragesAndReset) {
    // S11 and the number of fractions are set before build, after which the profile arrays have to
    // exist.
    setS11(19);
    nfractions = 2;
    build();
    ASSERT_NE(ProfileU, nullptr);
    points("M 0.5 0.5\nM 1 1\nM 1.5 1.5\nM 2 2\nM 2.5 2.5\nM 3 3\n");
    // The arrays hold sums over the samples, which the writer divides by ProfileSamples. With 2
    // samples the sum 2 (p + 1) gives p + 1, so 1 for the first profile and 4 for the fourth; 4e-3
    // gives 0.002, and 2e-4 and 6e-4 give 1e-4 and 3e-4. The heights are not sums and are written
    // as they are.
    for (int p = 0; p < 4; ++p)
        for (int l = 0; l < 200; ++l) {
            ProfileZ[p][l] = 0.01 * l;
            ProfileU[p][l] = 2.0 * (p + 1);
            ProfileEps[p][l] = 4e-3;
            ProfileConc[p][l][1] = 2e-4;
            ProfileConc[p][l][2] = 6e-4;
        }
    ProfileSamples = 2;
    writeInterres(0);
    const std::string text = readFile("interres");
    EXPECT_EQ(linesStartingWith(text, "M "), 4);  // points 4 and 5 get no profile
    EXPECT_TRUE(contains(text, "M 0.500000 0.500000\n0.000000 1.000000 0.000000 0.000000 0.000000 0.002000  "
                               "1.000000e-04 3.000000e-04\n0.010000 1.000000"));
    EXPECT_TRUE(contains(text, "M 2.000000 2.000000\n0.000000 4.000000"));
    // One header, then for each of the 4 profiles its M line and 200 levels: 1 + 4 * 201 = 805
    // lines.
    EXPECT_EQ(static_cast<int>(linesOf(text).size()), 1 + 4 * 201);
    EXPECT_EQ(countOf(log(), "Warning: only the first 4 interpol points get vertical profiles\n"), 1);
    for (int p = 0; p < 4; ++p)
        for (int l = 0; l < 200; ++l) {
            // The sums are cleared so that the next averaging period starts from nothing. The
            // heights stay, because they describe the levels and not the samples.
            EXPECT_EQ(ProfileU[p][l], 0);
            EXPECT_EQ(ProfileConc[p][l][2], 0);
            EXPECT_EQ(ProfileZ[p][l], 0.01 * l);
        }
    EXPECT_EQ(ProfileSamples, 0);
    // Without new samples there is nothing to divide by: the call writes the header alone, and the
    // warning about the points beyond the fourth is not given again.
    writeInterres(0);
    EXPECT_EQ(readFile("interres"), ProfileHeader);
    EXPECT_EQ(countOf(log(), "only the first 4"), 1);
}

TEST_F(InterresTest, LevelRecordsOverTwoBlocks) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx2 = 2;
    build(s);
    setS11(7);
    // Block 1 covers x 0..2, block 2 x 2..4; bed 0, surface 1.
    points("M 3.5 0.5\nM 0.5 0.5\n");
    writeInterres(0);
    const std::vector<std::string> lines = linesOf(readFile("interres"));
    // One header and, for each of the two points, one record per block: 1 + 2 * 2 = 5 lines. The
    // search goes on from block to block with the nearest corners found so far, so a later block
    // changes the record only if it has nearer ones.
    ASSERT_EQ(lines.size(), 5u);
    double x, y, bed, water;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "Z %lf %lf %lf %lf", &x, &y, &bed, &water), 4);
    EXPECT_EQ(x, 3.5);
    EXPECT_NEAR(water, 1.0, 1e-12);
    // The second record of the first point takes block 2's column, whose
    // corners lie nearer: the two records differ in the weights.
    EXPECT_NE(lines[1], lines[2]);
    EXPECT_EQ(lines[3], lines[4]);  // the point in block 1: block 2 finds nothing nearer
}

TEST_F(InterresTest, MeasuredBedChangesOnlyForNPoints) {
    build();
    Fint(48) = 4;
    // The original bed is put 0.2 m above the present one, so the calculated change is 0.2 m
    // downwards.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[0][i][j] = zval[i][j][1] + 0.2;  // 0.2 m eroded
    points("M 0.5 0.5\nN 1 1 -0.5\nT 0 1.5 1.5\n");
    writeInterres(0);
    const std::vector<std::string> lines = linesOf(readFile("interres"));
    ASSERT_EQ(lines.size(), 3u);
    double v[6];
    // sscanf returns the number of values it converted, and the letter Z is not among them. A
    // result of 4 thus means that the record ends after the surface level; the measured point has
    // two values more, the calculated and the measured change.
    EXPECT_EQ(std::sscanf(lines[0].c_str(), "Z %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
              4);
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "Z %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
              6);
    EXPECT_NEAR(v[4], -0.2, 1e-6);
    EXPECT_EQ(v[5], -0.5);
    EXPECT_EQ(std::sscanf(lines[2].c_str(), "Z %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
              4);
    // The deviation is the absolute difference of the one measured point, |-0.2 - (-0.5)| = 0.3.
    // Adding on to the earlier value would make it 0.6 after the second call.
    EXPECT_NEAR(BedChangeDeviation, 0.3, 1e-9);
    writeInterres(0);
    EXPECT_NEAR(BedChangeDeviation, 0.3, 1e-9);  // from 0 at every call
}

TEST_F(InterresTest, SlideMovementNearTheBlockEdges) {
    Fint(236) = 1;
    BoxGridShape s = BoxGridShape2x2x2();
    s.ny = 30;  // columns j 2..31
    build(s);
    // The test writes to Surfaces[6], so at least seven layers must exist before it goes on.
    ASSERT_GE(NoSurfaceLayers, 7);
    const BlockRecord& b = BlockTable[1];
    // Values of 1000 and more do not count as slide movement, so 2000 stands for "no value here"
    // and leaves just the columns set below to be found.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[6][i][j] = 2000;  // nothing below 1000
    for (int i = b.istart; i <= b.iend; ++i) {
        Surfaces[6][i][b.jstart + 4] = 0.5;
        Surfaces[6][i][b.jstart + 6] = 0.5;
        Surfaces[6][i][b.jend - 2] = 0.25;
    }
    setS11(17);
    // columns: j = jstart + 3 (edge), the middle, jend - 1 (edge).
    points("M 0.5 3.5\nM 0.5 15.5\nM 0.5 29.5\n");
    writeInterres(0);
    const std::vector<std::string> lines = linesOf(readFile("interres"));
    // The last two numbers of a record are the i and j of the column that gave the value. The
    // first point, in column 5, takes its value from column 6 and not from the equal one in column
    // 8. The middle point finds nothing near enough and reports its own 2000 as a direct value.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "SM 0.500000 3.500000 1.000000 0.500000 2 6");
    EXPECT_EQ(lines[2], "SM 0.500000 15.500000 1.000000 2000.000000 2 17 direct value");
    EXPECT_EQ(lines[3], "SM 0.500000 29.500000 1.000000 0.250000 2 29");
    // The direct value stays out of the average: (0.5 + 0.25) / 2 = 0.375.
    EXPECT_EQ(lines[4], "Average slide movement: 0.375000");
}

TEST_F(InterresTest, NarrowSlideBlockWithNothingBelowTheLimit) {
    Fint(236) = 1;
    BoxGridShape s = BoxGridShape2x2x2();
    s.ny = 4;  // j 2..5
    build(s);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[6][i][j] = 2000;
    // Column 6 is one beyond the last column, 5. With only four columns the search around the
    // point would reach it if it were not held inside the block, and 0.1 would then be reported.
    Surfaces[6][2][6] = 0.1;  // outside the block: never taken
    setS11(17);
    points("M 0.5 3.5\n");
    writeInterres(0);
    const std::vector<std::string> lines = linesOf(readFile("interres"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "SM 0.500000 3.500000 1.000000 2000.000000 2 5 direct value");
    // No value below the limit was found, so nothing enters the average, and it is written as 0
    // rather than as a division by zero.
    EXPECT_EQ(lines[2], "Average slide movement: 0.000000");
}

TEST_F(InterresTest, CellRowsDownTheColumn) {
    Fint(50) = 2;
    nfractions = 2;
    column(10);
    for (int c = 1; c <= NoCells; ++c) {
        Cwq[1][c] = 0.5;
        Cconc[2][c] = 0.25;
    }
    points("M 1.5 1.5\n");
    const double top = 0.95;  // centre of the top cell
    struct Case {
        const char* name;
        int f48, s11, f309;
        const char* head;
        int rows;
        const char* firstRow;
    };
    // The rows run from the top cell down, and the first centre lies at 10 * 0.1 - 0.05 = 0.95. In
    // the Q and C rows the list starts at index 0, so the values set at index 1 and index 2 appear
    // in second and third place after the height. F 48 5 writes a single line with the speed, the
    // root of 9 + 16.
    const Case cases[] = {
        {"F 48 2", 2, 0, 0, "M 1.500000 1.500000 ", 10, "0.950000 3.000000 4.000000 "},
        {"F 48 3", 3, 0, 0, "Q 1.500000 1.500000", 10, "0.950000 0.000000e+00 5.000000e-01"},
        {"F 48 6", 6, 0, 0, "C 1.500000 1.500000", 10, "0.950000 0.000000e+00 0.000000e+00 2.500000e-01"},
        {"F 309 101", 0, 0, 101, "M 1.500000 1.500000 ", 10, "0.950000 3.000000 4.000000 "},
        {"F 48 5", 5, 0, 0, "N 1.500000 1.500000 5.000000", 0, nullptr},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fint(48) = t.f48;
        Fint(309) = t.f309;
        setS11(t.s11);
        writeInterres(0);
        std::vector<std::string> lines = linesOf(readFile("interres"));
        // This setting writes the profile header first. Taking it off lets the checks below use
        // the same line numbers for all cases.
        if (t.f309 == 101) lines.erase(lines.begin());
        ASSERT_EQ(static_cast<int>(lines.size()), 1 + t.rows);
        EXPECT_EQ(lines[0].compare(0, std::strlen(t.head), t.head), 0) << lines[0];
        if (t.firstRow) {
            EXPECT_EQ(lines[1].compare(0, std::strlen(t.firstRow), t.firstRow), 0) << lines[1];
        }
        if (t.f309 == 101) {
            // Here the row goes on after the velocities and ends with the concentration of the
            // second fraction and the cell height of 0.1 m.
            EXPECT_TRUE(contains(lines[1], " 2.500000e-01 0.100000")) << lines[1];
        }
    }
    (void)top;
}

TEST_F(InterresTest, RowLimitAndNeighboursAtTheEdge) {
    column(2);
    // Box nk: 2 cells per column; the rows stop when all four columns end.
    Fint(48) = 2;
    points("M 1.5 1.5\n");
    writeInterres(0);
    // One heading line and the rows of the 2 cells.
    EXPECT_EQ(linesOf(readFile("interres")).size(), 3u);
    struct Case {
        const char* name;
        int f48, s11;
        const char* text;
    };
    // The point lies between the corner of the grid and the first cell centre at 0.5, so it does
    // not have four columns around it. The speed is then written as 0, although the cells of the
    // grid have speed 5.
    const Case cases[] = {
        {"speed at the corner", 5, 0, "N 0.200000 0.200000 0.000000\n"},
        {"k at the corner", 0, 18, "N 0.200000 0.200000 0.000000\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fint(48) = t.f48;
        setS11(t.s11);
        points("M 0.2 0.2\n");
        writeInterres(0);
        EXPECT_EQ(readFile("interres"), t.text);
    }
}

TEST_F(InterresTest, PointFarOutsideTheGrid) {
    column(2);
    Fint(48) = 2;
    ProfileSamples = 4;
    points("M 20000 0.5\n");
    writeInterres(0);
    // The point gets one line with a remark in place of its rows, and the sample count is still
    // set back.
    EXPECT_EQ(readFile("interres"), "M 20000.000000 0.500000 point is more than 10 000 meters outside grid\n");
    EXPECT_EQ(ProfileSamples, 0);
}

TEST_F(InterresTest, FileThatCannotBeOpenedEndsTheRun) {
    build();
    Fint(48) = 2;
    // With the points counted as read, the output file is the one thing left that can fail.
    NoInterpolPoints = 0;
    ::mkdir("interres", 0755);
    EXPECT_EXIT(writeInterres(0), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_TRUE(contains(log(), "cannot open file 'interres' "));
}

// ---------------------------------------------------------------- interres30

class Interres30Test : public ResultsTest {
protected:
    // The settings and the number of fractions come before build, and the layers are filled after
    // it, once the number of bed cells is known. Entry 0 of a layer is its thickness and entries 1
    // and 2 are its fractions; fraction 1 is 0.1 times the layer number, so a row tells by its
    // values which layer it came from. The top layer is 3.
    void SetUp() override {
        ResultsTest::SetUp();
        Fint(37) = 3;
        Fint(134) = 3;
        nfractions = 2;
        build();
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = 3;
            for (int layer = 1; layer <= 3; ++layer) {
                BSedDistrib[layer][0][b] = thickness;
                BSedDistrib[layer][1][b] = 0.1 * layer;
                BSedDistrib[layer][2][b] = 1 - 0.1 * layer;
            }
        }
    }
    double thickness = 0.2;
};

TEST_F(Interres30Test, TimedPointOnceAfterItsTime) {
    writeFile("interres30", "old\n");
    writeFile("interpol", "T 100 1 1\n");
    // At exactly its own time the point is not yet due, but this first call already empties the
    // file left from before.
    stimet = 100;
    writeInterres30();
    EXPECT_EQ(readFile("interres30"), "");
    stimet = 100.5;
    writeInterres30();
    const std::string f = "F 1.000000 1.000000 100.500000 sec.  ";
    // The rows go from the top layer down, with the depth of the middle of each layer: 0.1, 0.3
    // and 0.5 m for layers 0.2 m thick.
    EXPECT_EQ(readFile("interres30"), f +
                                          "3 0.100000 0.300000 0.700000 \n"
                                          "2 0.300000 0.200000 0.800000 \n"
                                          "1 0.500000 0.100000 0.900000 \n");
    // Layer 3 to 0.2 m, layer 2 to 0.4 m: the summary ends with layer 2.
    EXPECT_EQ(readFile("interres40"), "F 1.000000 1.000000 100.500000 sec.  Thick: 0.400000 No_layers: 2 Frac: "
                                      "0.250000 0.750000 \n");
    // The point was due once and has been written, so a later call adds nothing for it.
    stimet = 200;
    writeInterres30();
    EXPECT_EQ(countOf(readFile("interres30"), "F "), 1);
}

TEST_F(Interres30Test, ThinLayersLeaveTheSummaryLineOpen) {
    for (int b = 1; b <= NoBedCells; ++b)
        for (int layer = 1; layer <= 3; ++layer) BSedDistrib[layer][0][b] = 0.1;
    writeFile("interpol", "T 1 1 1\nT 1 2 1\n");
    stimet = 2;
    writeInterres30();
    // Three layers of 0.1 m reach only 0.3 m, while the 0.4 m of the test above was enough for a
    // summary. The second half of the line and its line end are therefore not written, and the
    // second point follows on the same line.
    EXPECT_EQ(readFile("interres40"), "F 1.000000 1.000000 2.000000 sec.  F 2.000000 1.000000 2.000000 sec.  ");
}

TEST_F(Interres30Test, TwoLayersWriteOnlyInterres30) {
    Fint(134) = 2;
    writeFile("interpol", "T 1 1 1\n");
    stimet = 2;
    writeInterres30();
    EXPECT_TRUE(fileExists("interres30"));
    EXPECT_FALSE(fileExists("interres40"));
}

TEST_F(Interres30Test, FirstCallTruncatesLaterCallsAppend) {
    writeFile("interres30", "old\n");
    writeFile("interpol", "T 1 1 1\nT 5 1 1\n");
    // At time 2 only the first point is due, at time 6 the second. Both are in the file at the
    // end, so the second call added to it; Interres30Started remembers that the emptying has been
    // done.
    stimet = 2;
    writeInterres30();
    stimet = 6;
    writeInterres30();
    const std::string text = readFile("interres30");
    EXPECT_FALSE(contains(text, "old"));
    EXPECT_EQ(countOf(text, "F 1.000000 1.000000"), 2);
    EXPECT_EQ(Interres30Started, 1);
}

TEST_F(Interres30Test, FilesThatCannotBeOpenedEndTheRun) {
    writeFile("interpol", "T 1 1 1\n");
    // The call runs in a child process, so the points and the started flag are unchanged here and
    // the second round begins from the same state. The directory is removed after each round, so
    // that just one of the two files fails at a time.
    for (const char* name : {"interres30", "interres40"}) {
        SCOPED_TRACE(name);
        ::mkdir(name, 0755);
        EXPECT_EXIT(writeInterres30(), ExitedWithCode(exitStatus(-3)), "");
        EXPECT_TRUE(contains(log(), std::string("cannot open file '") + name + "' "));
        ::rmdir(name);
    }
}

TEST_F(InterresTest, SectionFilesAndCrossSectionsAfterTheFile) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx2 = 1;
    build(s);
    // The points are put straight into the arrays: a count above 0 means that they have been read,
    // and no interpol file is needed.
    NoInterpolPoints = 1;  // one point inside the grid
    InterpolX[0] = 0.5, InterpolY[0] = 0.5, InterpolBreak[0] = 0, InterpolCell[0] = 0;
    struct Case {
        const char* name;
        int f48, s11, slide2;
        std::vector<int> p18;
        std::vector<std::string> files;
    };
    // The names of the cross sections hold the block and then the section number from the P 18
    // list. Block 2 gets its own file only when it is a slide block.
    const Case cases[] = {
        {"nothing asked", 2, 0, 0, {}, {}},
        {"F 48 14", 14, 0, 0, {}, {"interres14"}},
        {"S11 103", 0, 103, 0, {}, {"ParaView2c.vtk"}},
        {"P 18, no slide block", 2, 0, 0, {3, 2}, {"ParaCross_1_3.vtk", "ParaCross_1_2.vtk"}},
        {"P 18 with a slide block 2", 2, 0, 1, {3}, {"ParaCross_1_3.vtk", "ParaCross_2_3.vtk"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The two P 18 cases share a file name, so files of an earlier case have to go before the
        // next one is checked.
        for (const char* n : {"ParaCross_1_3.vtk", "ParaCross_1_2.vtk", "ParaCross_2_3.vtk", "interres14", "ParaView2c.vtk"})
            std::remove(n);
        Fint(48) = t.f48;
        setS11(t.s11);
        Fint(309) = 1;
        BlockTable[2].slide = t.slide2;
        P18Count = static_cast<int>(t.p18.size());
        // The list is used from entry 1 on, so item n of the case goes to entry n + 1.
        for (std::size_t n = 0; n < t.p18.size(); ++n) P18List[n + 1] = t.p18[n];
        writeInterres(0);
        for (const std::string& f : t.files) EXPECT_TRUE(fileExists(f)) << f;
        // The section files keep the point's nearest top cell.
        if (!t.files.empty() && t.p18.empty()) {
            EXPECT_GT(InterpolCell[0], 0);
            EXPECT_EQ(Ccellt[InterpolCell[0]], 0);
        }
        if (t.slide2 == 0) {
            EXPECT_FALSE(fileExists("ParaCross_2_3.vtk"));
        }
        // The test for an empty list comes first because the first case has no files, and its
        // first element must not be read.
        if (t.files.empty() || t.files[0] != "interres14") {
            EXPECT_FALSE(fileExists("interres14"));
        }
    }
    // These globals are set back because they were filled by hand and not through the case files.
    P18Count = 0;
    NoInterpolPoints = 0;
    BlockTable[2].slide = 0;
}

}  // namespace
