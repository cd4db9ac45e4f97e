// The control-file reader frame: banner, status texts, missing files, the
// character scan, titles, the B pass, the default grid and the structured arrays.
#include "support/case_folder.h"
#include "support/typed_values.h"

#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using ::testing::ExitedWithCode;

using KreadFrame = CaseFolderTest;

TEST_F(KreadFrame, BannerAndStatusAfterReading) {
    writeFile("ravavu", "old contents of an earlier run\n");
    readControl("G 1 10 5 11 1\n");
    const std::string text = log();
    EXPECT_EQ(text.rfind("KOBRU 2.586 output file. 4. June 2024.\nIn kread \n\n", 0), 0u) << text;
    EXPECT_EQ(text.find("old contents"), std::string::npos);
    EXPECT_EQ(StatusText.get(), " Have read data file    ");
    EXPECT_EQ(ActivityText.get(), " In kread         ");
}

TEST_F(KreadFrame, MissingControlFileEndsWithMinusFour) {
    EXPECT_EXIT(kread(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_NE(log().find("Error, cannot open file 'control'\n"), std::string::npos);
}

TEST_F(KreadFrame, LogThatCannotBeOpenedEndsWithMinusThree) {
    writeFile("control", "G 1 10 5 11 1\n");
    ASSERT_EQ(mkdir("ravavu", 0755), 0);  // a directory cannot be opened as the log
    EXPECT_EXIT(kread(), ExitedWithCode(exitStatus(-3)), "");
}

TEST_F(KreadFrame, EmptyOrPlaceholderControlKeepsEveryDefault) {
    for (const char* text : {"", "no values given\n"}) {
        resetCaseState();
        readControl(text);
        EXPECT_EQ(ni, 300);
        EXPECT_EQ(nj, 300);
        EXPECT_EQ(nk, 11);
        EXPECT_EQ(nfractions, 1);
        EXPECT_DOUBLE_EQ(Wreal(1, 1), 50.0);
        EXPECT_DOUBLE_EQ(Wreal(1, 3), 1.0);
        EXPECT_FALSE(W1Read);
    }
}

TEST_F(KreadFrame, CharacterScanRules) {
    struct Case {
        const char* control;
        bool w1Read;
        double strickler;
    } cases[] = {
        // A remark without data-set capitals is passed over.
        {"G 1 10 5 11 1 coarse grid, see notes\n", false, 50.0},
        // A capital in a remark starts a data set at that point.
        {"G 1 10 5 11 1 remark W 1 40 5 2\n", true, 40.0},
        // A byte 0xFF ends the pass like the end of the file.
        {"G 1 10 5 11 1\n\xff\nW 1 40 5 2\n", false, 50.0},
        // Windows line ends are passed over.
        {"G 1 10 5 11 1\r\nW 1 40 5 2\r\n", true, 40.0},
        // A letter with no number after it is an ordinary character: the
        // number of the earlier data set is not reused.
        {"W 1 40 5 2\nW 45 6 3\n", true, 40.0},
    };
    for (const Case& c : cases) {
        resetCaseState();
        readControl(c.control);
        EXPECT_EQ(W1Read, c.w1Read) << c.control;
        EXPECT_DOUBLE_EQ(Wreal(1, 1), c.strickler) << c.control;
    }
}

// The whole file is read: a data set after long remarks (once past the first
// 30,000 characters, and passed over with no word) counts as any other.
TEST_F(KreadFrame, TheWholeFileIsRead) {
    for (int filler : {29000, 30000, 200000}) {
        resetCaseState();
        readControl("G 1 10 5 11 1\n" + std::string(filler, 'x') + "\nW 1 40 5 2\n");
        EXPECT_TRUE(W1Read) << filler;
        EXPECT_DOUBLE_EQ(Wreal(1, 1), 40.0) << filler;
    }
}

TEST_F(KreadFrame, TitleKeepsAtMost68CharactersAndABlank) {
    const std::string longText(100, 'a');
    readControl("T" + std::string(" ") + longText + "\nG 1 10 5 11 1\n");
    const std::string title(Title + 1);
    EXPECT_EQ(title, " " + std::string(67, 'a') + " ");

    resetCaseState();
    readControl("T Weir at the intake\nG 1 10 5 11 1\n");
    EXPECT_STREQ(Title + 1, " Weir at the intake ");
    EXPECT_NE(log().find(" Weir at the intake \n\n"), std::string::npos);

    // A later, shorter title leaves nothing of the earlier one.
    resetCaseState();
    readControl("T Weir at the intake\nT Dam\nG 1 10 5 11 1\n");
    EXPECT_STREQ(Title + 1, " Dam ");
}

TEST_F(KreadFrame, BDataSetsAreStoredWithBlockZeroMeaningTheWholeGrid) {
    readControl("G 1 10 5 11 1\nB 3 2 6 2 4\nB 0 9 9 9 9\nremark B 1 3 4 3 4\n");
    ASSERT_EQ(BCount, 2);
    EXPECT_EQ(BList[0].block, 3);
    EXPECT_EQ(BList[0].ilast, 6);
    EXPECT_EQ(BList[1].ifirst, 2);
    EXPECT_EQ(BList[1].ilast, 10);
    EXPECT_EQ(BList[1].jfirst, 2);
    EXPECT_EQ(BList[1].jlast, 5);
    EXPECT_EQ(BList[2].block, 1);
}

TEST_F(KreadFrame, BPassSkipsTitlesButNotRemarks) {
    readControl("T Bridge B 1 2 3 2 3 at the bend\nG 1 10 5 11 1\n");
    EXPECT_EQ(BCount, -1);
}

TEST_F(KreadFrame, BadBDataSetsEndWithExitOne) {
    std::string twentyOne = "G 1 10 5 11 1\n";
    for (int b = 0; b < 21; ++b) twentyOne += "B 1 2 3 2 3\n";
    for (const std::string& control : {std::string("G 1 10 5 11 1\nB 1 7 3 2 3\n"),
                                       std::string("G 1 10 5 11 1\nB 20 2 3 2 3\n"),
                                       std::string("G 1 10 5 11 1\nB 1 11 12 2 3\n"), twentyOne}) {
        EXPECT_EXIT(readControl(control), ExitedWithCode(1), "") << control;
        EXPECT_NE(log().find("Input error for B in control"), std::string::npos);
    }
}

TEST_F(KreadFrame, DefaultGridFromW1Level) {
    readControl("G 1 10 5 11 1\nW 1 50 1 1.0\n");
    for (int i : {1, 6, 11}) {
        for (int j : {1, 6}) {
            EXPECT_DOUBLE_EQ(Xgrid[i][j], i);
            EXPECT_DOUBLE_EQ(Ygrid[i][j], j);
            for (int k = 1; k <= 11; ++k) EXPECT_NEAR(zval[i][j][k], 0.1 * (k - 1), 1e-12);
            EXPECT_DOUBLE_EQ(zval[i][j][12], zval[i][j][11]);
            EXPECT_DOUBLE_EQ(Surfaces[3][i][j], -10.0);
        }
    }
}

TEST_F(KreadFrame, StructuredArraysHaveTheirShapesAndAreZeroed) {
    readControl("G 1 10 5 3 1\n");
    // One block per array: the last element sits exactly at the end of it.
    EXPECT_EQ(&zval[11][6][4] - &zval[0][0][0], 12 * 7 * 5 - 1);
    EXPECT_EQ(&Xgrid[11][6] - &Xgrid[0][0], 12 * 7 - 1);
    EXPECT_EQ(&Surfaces[4][11][6] - &Surfaces[0][0][0], 5 * 12 * 7 - 1);
    EXPECT_EQ(NoSurfaceLayers, 5);
    EXPECT_EQ(&NodeValues[11][6] - &NodeValues[0][0], 12 * 7 - 1);
    for (int i = 0; i <= 11; ++i)
        for (int j = 0; j <= 6; ++j) {
            EXPECT_EQ(g13ij[i][j], 0);
            EXPECT_EQ(pointbed[i][j], 0);
            EXPECT_DOUBLE_EQ(areaij[i][j], 0.0);
        }
    EXPECT_EQ(InspaceTable, nullptr);
    EXPECT_EQ(InspaceTime, nullptr);
    EXPECT_EQ(algorithm2ij, nullptr);
    // 15784 bytes of blocks and pointer tables; one megabyte is 10^6 bytes.
    EXPECT_NE(log().find("Have allocated         0.02 Mbytes structured arrays\n"), std::string::npos) << log();
}

TEST_F(KreadFrame, SecondAllocationAllocatesNothing) {
    readControl("G 1 10 5 3 1\n");
    double* before = &zval[3][3][2];
    ASSERT_EQ(allocateStructuredArrays(), 0);
    EXPECT_EQ(&zval[3][3][2], before);
    EXPECT_NE(log().find("Have allocated         0.00 Mbytes structured arrays\n"), std::string::npos);
}

TEST_F(KreadFrame, LevelCountLimit) {
    readControl("G 1 4 4 4997 1\n");
    EXPECT_NE(zval, nullptr);
    resetCaseState();
    EXPECT_EXIT(readControl("G 1 4 4 4998 1\n"), ExitedWithCode(exitStatus(-2)), "");
    EXPECT_NE(log().find("Error - increase zdistrib array, nz = 5000\n"), std::string::npos);
}

TEST_F(KreadFrame, SizesBeyondMemoryAreAnAllocationFailure) {
    // (ni + 2) would overflow a 32-bit int.
    EXPECT_EXIT(readControl("G 1 2147483647 5 11 1\n"), ExitedWithCode(exitStatus(-3)), "");
    const std::string text = log();
    EXPECT_NE(text.find("Mbyte when out of memory\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Could not allocate enough memory"), std::string::npos);
}

TEST_F(KreadFrame, LevelsFromGeodataWithoutW1) {
    writeFile("geodata", "E 0 0 1.0\nE 10 0 3.0\nE 5 5 2.0\n");
    readControl("G 1 10 5 11 1\n");
    EXPECT_DOUBLE_EQ(Wreal(1, 3), 4.0);
    for (int k = 1; k <= 11; ++k) EXPECT_NEAR(G3Level[k], 1.0 + 0.2 * (k - 1), 1e-12);

    resetCaseState();
    readControl("G 1 10 5 11 1\nW 1 50 1 2.5\n");
    EXPECT_DOUBLE_EQ(Wreal(1, 3), 2.5);
    EXPECT_NEAR(G3Level[11], 1.0, 1e-12);

    // A geodata file without points leaves the defaults.
    resetCaseState();
    writeFile("geodata", "no points\n");
    readControl("G 1 10 5 11 1\n");
    EXPECT_DOUBLE_EQ(Wreal(1, 3), 1.0);
}

using GridChange = CaseFolderTest;

TEST_F(GridChange, RedistributesTheLevelsOfAColumnRange) {
    readControl("G 1 5 5 3 1\nW 1 50 1 1.0\nZ 2 3 2 3 0 20 100\n");
    gridchange();
    EXPECT_NEAR(zval[2][2][2], 0.2, 1e-12);
    EXPECT_NEAR(zval[3][3][2], 0.2, 1e-12);
    EXPECT_NEAR(zval[4][4][2], 0.5, 1e-12);
    EXPECT_NEAR(zval[2][2][3], 1.0, 1e-12);
    EXPECT_EQ(StatusText.get(), " After gridchange  ");
    EXPECT_NE(log().find(" In gridchange \n\n"), std::string::npos);
    EXPECT_NE(log().find(" End of gridchange \n\n"), std::string::npos);
}

TEST_F(GridChange, RejectsBadDataSetsBeforeStoringAnything) {
    struct Case {
        const char* control;
        int code;
        const char* message;
    } cases[] = {
        {"G 1 5 5 3 1\nZ 2 3 2 3 0 50 40\n", 1, "Input error for Z in control"},
        {"G 1 5 5 3 1\nZ 2 3 2 3 0 50 99\n", 1, "Input error for Z in control"},
        {"G 1 5 5 3 1\nZ 2 30 2 3 0 50 100\n", 1, "Input error for Z in control"},
        {"G 1 5 5 29 1\nZ 2 3 2 3 0 50 100\n", 2, "Increase array size in pelmo2, line 388\n"},
    };
    for (const Case& c : cases) {
        resetCaseState();
        EXPECT_EXIT((readControl(c.control), gridchange()), ExitedWithCode(c.code), "") << c.control;
        EXPECT_NE(log().find(c.message), std::string::npos) << c.control;
    }
}

// A value of a Z data set typed with a decimal comma, a slash, a sign or a
// letter inside or right after its digits refuses the control file with its
// line and text, as a Z data set out of range is refused; whole numbers in any
// form read as typed, also after a byte-order mark and with Windows line ends.
TEST_F(GridChange, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const struct {
        const char* zLine;  // the third line of the control file
        bool real;
    } places[] = {
        {"Z 2 @ 2 3 0 20 100", false},
        {"Z 2 3 2 3 0 @ 100", true},
        {"Z 2 3 2 3 0 20 @", true},  // the last value of the file
    };
    std::vector<NotWhollyANumber> typed = notWhollyNumbers();
    for (const auto& place : places) {
        for (const NotWhollyANumber& v : typed) {
            const std::string line = typedInto(place.zLine, v.typed);
            SCOPED_TRACE(line);
            resetCaseState();
            EXPECT_EXIT((readControl("G 1 5 5 3 1\nW 1 50 1 1.0\n" + line), gridchange()),
                        ExitedWithCode(InputErrorExit), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("control", 3, line, v), 0), 0u) << log();
            if (place.real) {
                EXPECT_TRUE(contains(last, v.says)) << last;
            }
        }
    }
    for (const WholeNumber& v : wholeNumbers()) {
        if (v.value < 0) continue;  // a share below the bed, refused by its own check
        SCOPED_TRACE(v.typed);
        resetCaseState();
        readControl(typedInto("\xEF\xBB\xBFG 1 5 5 3 1\r\nW 1 50 1 1.0\r\nZ 2 3 2 3 0 @ 100\r\n", v.typed));
        gridchange();
        EXPECT_DOUBLE_EQ(zval[2][2][2], v.value / 100.0);
        EXPECT_DOUBLE_EQ(zval[3][3][3], 1.0);
    }
}

TEST_F(KreadFrame, MissingRealDoesNotSwallowTheNextDataSet) {
    // F 47's second value is optional; the N and I letters must survive it.
    readControl("G 1 10 5 11 2\nF 47 0.05\nN 0 1 0.25\nN 0 2 0.75\n");
    EXPECT_DOUBLE_EQ(NDistribution[0][1], 0.25);
    EXPECT_DOUBLE_EQ(NDistribution[0][2], 0.75);
    EXPECT_EQ(NCount, 2);
    EXPECT_DOUBLE_EQ(Freal(47, 2), 1e10);
}

TEST_F(KreadFrame, RasterOfNoSizeIsAnAllocationFailure) {
    readControl("G 1 10 5 11 1\nF 358 1 4 1 6 0 0\n");
    EXPECT_EQ(&f358raster1[5][7] - &f358raster1[0][0], 6 * 8 - 1);
    resetCaseState();
    EXPECT_EXIT(readControl("G 1 10 5 11 1\nF 358 1 4 0 -2 0 0\n"), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_NE(log().find("Could not allocate enough memory"), std::string::npos);
}

TEST_F(KreadFrame, AValueThatDoesNotConvertRejectsTheDataSet) {
    struct Case {
        const char* control;
        const char* message;
    } cases[] = {
        {"F 16 nan\n", "Error for F 16 in control"},
        {"F 16 inf\n", "Error for F 16 in control"},
        {"F 16 1e999\n", "Error for F 16 in control"},
        {"F 16 rough\n", "Error for F 16 in control"},
        {"W 1 nan 0.5 0.5\n", "Input error for W 1 in control"},
        {"W 1 50 0,5 0.5\n", "Input error for W 1 in control"},
        {"W 1 50 1.5 high\n", "Input error for W 1 in control"},
        // An integer beyond the int range, and a real where an integer stands.
        {"G 1 13 99999999999 11 1\n", "Input error for G 1 in control"},
        {"G 1 13 8.5 11 1\n", "Input error for G 1 in control"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(readControl(c.control), ExitedWithCode(1), "") << c.control;
        // The data set's line, then the message as the log's last line.
        const std::string line(c.control, std::strlen(c.control) - 1);
        const std::string text = log();
        const std::string tail = "In the control file, line 1: " + line + "\n" + c.message + "\n";
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << c.control << text;
    }
}

TEST_F(KreadFrame, AMissingValueStillKeepsItsDefault) {
    // Values may stop at the line end, at the next data set or at the end of
    // the file; only text on the value's own line is a value that does not convert.
    struct Case {
        const char* control;
        double f16, level;
    } cases[] = {
        {"F 16\nF 17 1\n", -2, 1.0},
        {"W 1 40\nremark on a line of its own\n", -2, 1.0},
        {"W 1 40 5\n", -2, 1.0},
        {"W 1 40 5 2.5 after the values\n", -2, 2.5},
        {"W 1 40\n 5 2.5\n", -2, 2.5},
        {"W 1 40 F 16 3\n", 3, 1.0},
        {"F 16 4", 4, 1.0},
    };
    for (const Case& c : cases) {
        resetCaseState();
        readControl(c.control);
        EXPECT_DOUBLE_EQ(Freal(16), c.f16) << c.control;
        EXPECT_DOUBLE_EQ(Wreal(1, 3), c.level) << c.control;
    }
}
