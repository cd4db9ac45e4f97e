// The control-file writers: "control.new" line by line against files worked
// out by hand, the conditions of its lines, the round trip through the
// reader, and the failures of both writers.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/control_new.h"
#include "core/input/kread.h"
#include "core/model/case_params.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

// The count constructor is needed because a literal would end at its first zero character. The
// lengths are those of the two stored texts, 20 for F 2 and 8 for F 7, and std::string comparison
// counts these characters like others.
const std::string NoLetters(20, '\0');
const std::string NoOptions(8, '\0');
// The K lines of a case that gives no K data sets. K 3 to K 6 end with a blank before the line
// end, K 1 and K 2 do not, and the golden comparison depends on it.
const std::string KDefaults =
    "K 1 40000 50000\n"
    "K 2 0 1\n"
    "K 3 0.800000 0.800000 0.800000 0.200000 0.500000 0.500000 \n"
    "K 4 1 1 1 5 1 1 \n"
    "K 5 0 0 0 0 0 0 \n"
    "K 6 0 0 0 0 0 0 \n";

// The stream's write function records the status text when the process ends:
// the exit flushes every stream after the status text was set.
ssize_t recordStatus(void*, const char*, size_t size) {
    // Runs inside the exiting process, whose memory the test cannot see, so the text goes through
    // a file. Mode "w" replaces what an earlier case left there.
    if (std::FILE* f = std::fopen("status.seen", "w")) {
        std::fputs(StatusText.get().c_str(), f);
        std::fclose(f);
    }
    // Reporting all bytes as taken tells stdio that the flush succeeded; a smaller count would be
    // treated as a write error.
    return static_cast<ssize_t>(size);
}

void recordStatusAtExit() {
    // Only the write function is set, as the stream is never read or positioned.
    cookie_io_functions_t io{};
    io.write = recordStatus;
    std::FILE* f = fopencookie(nullptr, "w", io);
    if (!f) return;
    // Full buffering must be set before the first output. One character does not fill 64 bytes, so
    // recordStatus is not called yet. The stream is left open on purpose: closing it here would
    // flush it and record the status text too early.
    std::setvbuf(f, nullptr, _IOFBF, 64);
    std::fputc('x', f);  // stays in the buffer until the exit flushes it
}

}  // namespace

// Fixture for both control-file writers. The writers take their values from the global case state,
// so each test fills that state first, by reading a control text or by assignment, and then
// compares the resulting file.
class ControlNew : public CaseFolderTest {
protected:
    std::string written() {
        writeControlNew();
        return readFile("control.new");
    }
};

// A control with only T, G 1 and W 1: the lines every case gets, F 4 and F 11
// at their defaults because their windows lie off the defaults, and the texts
// of the missing F 2 and F 7 as zero characters.
TEST_F(ControlNew, GoldenFileOfAMinimalCase) {
    readControl("T Golden one\nG 1 10 5 3 1\nW 1 40 2.5 12.5\n");
    // G 1 sets the lengths of other lines: its third value, 3, gives three levels on G 3. Text and
    // blanks are compared exactly, so a changed format, an additional line or another order fails
    // the test.
    const std::string expected =
        "T    Golden one" + std::string(31, ' ') + "title field\n"
        "F 2" + NoLetters + "        run choice\n"
        "F 4 0.500000 50 0.010000    morphology data\n"
        "F 7" + NoOptions + "   run options\n"
        "F 11 2.650000 -0.047000\n"
        "F 16 -2.000000   roughness in meters\n"
        "G 1 10 5 3 1    grid and array sizes\n"
        "G 3 0.000000 0.100000 0.200000  vertical grid distribution\n"
        "P 2 1.000000 1.000000 1.000000 0.000000 0.000000\n"
        "P 3 2 2 2 1 \n"
        "W 1 40.000000 2.500000 12.500000\n"
        "W 2 0\n" + KDefaults;
    EXPECT_EQ(written(), expected);
}

// Every conditional line and every record kind, the records in the order read.
TEST_F(ControlNew, GoldenFileOfARichCase) {
    // The title text starts at index 1. The leading and trailing blanks set here are part of the
    // title, and with them the ten letters of "River bend" get the same 31 blanks behind them as
    // "Golden one" in the minimal case.
    Title[1] = ' ';
    std::strcpy(Title + 2, "River bend ");
    // The input order differs from the output order on purpose. I 2 is fed before I 1 but written
    // after it, while repeated records such as G 12 3 and G 12 1 keep the order in which they were
    // read.
    feedDataSets(
        "G 1 20 10 4 2\n"
        "F 1 D\nF 2 YWX\nF 7 P\n"
        "F 6 0.02 1.5 0.3\nF 8 0.2\nF 9 2\nF 10 E\nF 12 0.5\nF 21 0.7\n"
        "F 23 0.3 2.5\nF 26 0.6\nF 27 1\nF 30 1 2 3 4 5 6\nF 33 0.5 3\nF 36 1\nF 37 2\n"
        "G 3 0 10 50 100\nG 6 3 2 1 0.5 0.001\n"
        "G 7 2 0 3 4 5 6 7 8 0.1 0.2 0.3 0.4\nG 7 1 1 2 2 3 3 4 4 1.5 2.5 3.5 4.5\n"
        "G 12 3 0.25 0.75\nG 12 1 0.5 0\nG 13 1 3 5 2 4 2 3\nG 13 0 6 9 3 8 2 5\n"
        "G 18 0.5 0 0 0 0.01 0.001\nG 18 1.5 0.1 0 0 0.02 0.002\n"
        "S 1 0.01 0.1\nS 2 0.001 0.01\nI 2 0.003\nI 1 0.002\n"
        "W 1 40 2.5 12.5\nW 2 3 1 10 20\nW 4 1 1 5 2 8 1 3\nW 4 2 -1 4 1 6 1 2\n"
        "W 6 3 4\nW 6 7 2\nW 6 11 6\nW 7 1 5 6 2.5 0.5\nW 7 0 9 3 1 2\n"
        "K 1 500 600\nK 3 0.5 0.5 0.5 0.1 0.3 0.3\nK 4 2 2 2 10 1 1\nK 5 1 1 1 1 0 0\nK 6 1 1 1 0 1 1\n"
        "P 2 0.5 1 1 0 0\nP 3 3 4 2 1\n");
    // Some lines do not mirror a fed line. F 33 0.5 3 also sets the time step, so F 17 0.500000
    // appears, and F 25 is written although it was not fed. The F 2 text is a blank, YWX, the line
    // end and 15 blanks, 20 characters in all; F 7 fills its 8 in the same way.
    const std::string expected =
        "T    River bend" + std::string(31, ' ') + "title field\n"
        "F 1 D\n"
        "F 2 YWX\n" + std::string(15, ' ') + "        run choice\n"
        "F 4 0.500000 50 0.010000    morphology data\n"
        "F 6 0.020000 1.500000 0.300000\n"
        "F 7 P\n" + std::string(5, ' ') + "   run options\n"
        "F 8 0.200000\n"
        "F 9 2.000000\n"
        "F 10 E   sediment formula\n"
        "F 11 2.650000 -0.047000\n"
        "F 12 0.500000\n"
        "F 16 -2.000000   roughness in meters\n"
        "F 17 0.500000 time step in seconds\n"
        "F 21 0.700000 rhiechow relaxation\n"
        "F 23 0.300000 2.500000 accellerated deposition\n"
        "F 25 0.350000 2.000000 0.500000 0.800000 5\n"
        "F 26 0.600000\n"
        "F 27 1\n"
        "F 30 1 2 3 4 5 6\n"
        "F 33 0.500000 3\n"
        "F 36 1 free surface option\n"
        "F 37 2 transient sediment computation\n"
        "G 1 20 10 4 2    grid and array sizes\n"
        "G 3 0.000000 10.000000 50.000000 100.000000  vertical grid distribution\n"
        "G 6 3 2 1 0.500000 0.001000 free surface parameters\n"
        "G 7 2 0 3 4 5 6 7 8 0.100000 0.200000 0.300000 0.400000\n"
        "G 7 1 1 2 2 3 3 4 4 1.500000 2.500000 3.500000 4.500000\n"
        "G 18 0.500000 0.000000 0.000000 0.000000 0.010000 0.001000\n"
        "G 18 1.500000 0.100000 0.000000 0.000000 0.020000 0.002000\n"
        "G 12 3 0.250000 0.750000\n"
        "G 12 1 0.500000 0.000000\n"
        "G 13 1 3 5 2 4 2 3\n"
        "G 13 0 6 9 3 8 2 5\n"
        "P 2 0.500000 1.000000 1.000000 0.000000 0.000000\n"
        "P 3 3 4 2 1 \n"
        "S 1 0.010000 0.100000\n"
        "S 2 0.001000 0.010000\n"
        "I 1 0.002000\n"
        "I 2 0.003000\n"
        "W 1 40.000000 2.500000 12.500000\n"
        "W 2 3 1 10 20\n"
        "W 4 1 1 5 2 8 1 3\n"
        "W 4 2 -1 4 1 6 1 2\n"
        "W 6 3 4\n"
        "W 6 7 2\n"
        "W 6 11 6\n"
        "W 7 1 5 6 2.500000 0.500000\n"
        "W 7 0 9 3 1.000000 2.000000\n"
        "K 1 500 600\n"
        "K 2 0 1\n"
        "K 3 0.500000 0.500000 0.500000 0.100000 0.300000 0.300000 \n"
        "K 4 2 2 2 10 1 1 \n"
        "K 5 1 1 1 1 0 0 \n"
        "K 6 1 1 1 0 1 1 \n";
    EXPECT_EQ(written(), expected);
}

// Each case changes the default state of a small case and names lines that
// must and must not appear.
TEST_F(ControlNew, LinesFollowTheirConditions) {
    // The setup functions write straight to the global state. Most searched texts begin with a
    // line end, which ties them to the start of a line, and the blank after a number keeps "F 1 "
    // from matching F 16.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<std::string> present, absent;
    };
    // The first two cases fix the limit for F 17: at exactly 1e-10 the line is left out, above it
    // the line is written, and F 33 carries the step both times. They also show that a real which
    // six decimals cannot hold gets more digits, since 1e-7 would otherwise become 0.000000.
    const std::vector<Case> cases = {
        {"time step exactly 1e-10", [] { Freal(17) = 1e-10; }, {"\nF 33 1e-10 1\n"}, {"\nF 17 "}},
        {"time step 1e-7 written exactly", [] { Freal(17) = 1e-7; },
         {"\nF 17 9.9999999999999995e-08 time step in seconds\n", "\nF 33 9.9999999999999995e-08 1\n"}, {}},
        {"F 30 with one zero", [] { for (int p = 1; p <= 6; ++p) Fint(30, p) = p == 4 ? 0 : 2; }, {}, {"\nF 30 "}},
        {"fraction with no size", [] {
             nfractions = 2;
             Diameter[1] = 0.01;
             Diameter[2] = 1e-9;
             IList[1] = 0.5;
             IList[2] = 0.7;
         },
         {"\nS 1 0.010000 0.000000\n", "\nI 1 0.500000\n"}, {"\nS 2", "\nI 2"}},
        {"F 1 C", [] { Fletter(1) = 'C'; }, {"title field\nF 1 C\nF 2"}, {}},
        {"F 1 E", [] { Fletter(1) = 'E'; }, {}, {"\nF 1 "}},
        {"F 1 P", [] { Fletter(1) = 'P'; }, {}, {"\nF 1 "}},
        {"G 6 first value", [] { Gint(6, 1) = 5; }, {"\nG 6 5 0 0 0.100000 0.010000 free surface parameters\n"}, {}},
        {"G 6 third value", [] { Gint(6, 3) = 2; }, {"\nG 6 0 0 2 "}, {}},
        {"G 6 second value only", [] { Gint(6, 2) = 7; }, {}, {"\nG 6 "}},
        {"G 12 carries nfractions reals", [] {
             // All MaxFractions values are filled, but only the first three may appear. The line
             // end after 0.030000 in the expected text proves that no fourth follows.
             nfractions = 3;
             G12Count = 1;
             G12List[1].code = 2;
             for (int f = 1; f <= MaxFractions; ++f) G12List[1].value[f] = f / 100.0;
         },
         {"\nG 12 2 0.010000 0.020000 0.030000\n"}, {}},
        {"G 3 carries nk values", [] { G3Level[4] = 99; }, {"\nG 3 0.000000 0.100000 0.200000  vertical"}, {"99"}},
        {"W 2 count and values", [] {
             // The 9 lies beyond the count of 2 and must not be written.
             W2Count = 2;
             W2List[1] = 1;
             W2List[2] = 5;
             W2List[3] = 9;
         },
         {"\nW 2 2 1 5\n"}, {}},
        {"F 2 all twenty characters", [] { std::memcpy(RunLetters, " YWMRYWMRYWMRYWMRYWX", 20); },
         {"\nF 2 YWMRYWMRYWMRYWMRYWX        run choice\n"}, {}},
        {"F 7 positions 1 to 8", [] {
             // Position 0 is outside the written text, so its Q must not appear in the file. The
             // copied text, with its leading blank, fills positions 1 to 8.
             RunOptions[0] = 'Q';
             std::memcpy(RunOptions + 1, " BEGBEGB", 8);
         },
         {"\nF 7 BEGBEGB   run options\n"}, {"Q"}},
        {"F 10 S", [] { Fletter(10) = 'S'; }, {"\nF 10 S   sediment formula\n"}, {}},
        {"fixed points", [] {
             W6Count = 2;
             FixpointI[1] = 4;
             FixpointJ[1] = 3;
             FixpointI[2] = 9;
             FixpointJ[2] = 1;
         },
         {"\nW 2 0\nW 6 4 3\nW 6 9 1\nK 1 "}, {}},
    };
    for (const Case& c : cases) {
        // The state is global, so without the reset the values of one case would carry over into
        // the next.
        resetCaseState();
        readControl("G 1 10 5 3 1\nW 1 40 2.5 12.5\n");
        // The change has to follow the read, which sets sizes from G 1 and would undo a change
        // made earlier.
        c.setup();
        const std::string text = written();
        for (const std::string& p : c.present) EXPECT_TRUE(contains(text, p)) << c.name << ": " << p << "\n" << text;
        for (const std::string& a : c.absent) EXPECT_FALSE(contains(text, a)) << c.name << ": " << a << "\n" << text;
    }
}

// A line end read with F 2 puts the comment on a line of its own; F 7 likewise.
TEST_F(ControlNew, StoredLineEndsStayInTheTexts) {
    // The stored texts keep their fixed lengths: blank, YWX, line end and 15 blanks make 20, and
    // blank, E, line end and 5 blanks make 8. The comment therefore starts on the next line,
    // behind the remaining blanks.
    readControl("G 1 10 5 3 1\nF 2 YWX\nF 7 E\nW 1 40 2.5 12.5\n");
    const std::string text = written();
    EXPECT_TRUE(contains(text, "\nF 2 YWX\n               " "        run choice\n")) << text;
    EXPECT_TRUE(contains(text, "\nF 7 E\n     " "   run options\n")) << text;
}

// control.new read back as a control file gives the same values of every data
// set it holds, a time step of 1e-7 and reals beyond six decimals included.
TEST_F(ControlNew, ReadsBackToTheSameValues) {
    // The values mix reals that six decimals hold, such as 10.125, with others they would cut,
    // such as 12.3456789 and 0.00000123. The time step comes in through F 33, not F 17.
    const std::string control =
        "T Round trip\n"
        "G 1 20 10 4 2\n"
        "F 1 D\nF 2 YWMRYWMRX\nF 7 P\n"
        "F 4 0.25 400 0.02\nF 6 0.02 1.2 0.35\nF 8 0.2\nF 9 2\nF 10 E\nF 11 2.7 0.04\nF 12 0.5\n"
        "F 16 0.0123456789\nF 21 0.7\nF 23 0.3 2.5\nF 26 0.6\nF 27 1\nF 30 1 2 3 4 5 6\nF 33 1e-7 3\nF 36 1\n"
        "G 3 0 10.125 50.3333333 100\nG 6 3 2 1 0.5 0.001\n"
        "G 7 2 0 3 4 5 6 7 8 0.1 0.2 0.3 0.4\nG 7 1 1 2 2 3 3 4 4 1.5 2.5 3.5 4.5\n"
        "G 12 3 0.25 0.75\nG 12 1 0.123456789 0\nG 13 1 3 5 2 4 2 3\n"
        "G 18 0.5 0 0 0 0.01 0.00000123\n"
        "S 1 0.01 0.1\nS 2 0.00012345 0.0001\nI 1 0.002\nI 2 0.003\n"
        "W 1 40 2.5 12.3456789\nW 2 3 1 10 20\nW 4 1 1 5 2 8 1 3\n"
        "W 6 3 4\nW 6 7 2\nW 6 11 6\nW 7 1 5 6 2.5 0.5\n"
        "K 1 500 600\nK 2 1 0\nK 3 0.5 0.5 0.5 0.1 0.3 0.3\nK 4 2 2 2 10 1 1\nK 5 1 1 1 1 0 0\nK 6 1 1 1 0 1 1\n"
        "P 2 0.5 1 1 0 0\nP 3 3 4 2 1\n";
    readControl(control);
    // Stops the test if F 33 did not set the time step, as the later comparison would then not
    // cover the small value.
    ASSERT_DOUBLE_EQ(Freal(17), 1e-7);
    // Copies are taken by value because the reset and the second read overwrite the globals. For
    // the repeated records mostly the second one is kept, which also shows that the reader
    // advances through its list.
    const CaseParameterTable before = Params;
    const std::vector<double> levels(G3Level + 1, G3Level + 5);
    const G7Record g7 = G7List[2];
    const G12Record g12 = G12List[2];
    const G18Record g18 = G18List[1];
    const double diameter2 = Diameter[2], fall2 = FallVelocity[2], i2 = IList[2];
    const MWallRecord wall = MWall[1];
    const AttractionPoint attraction = AttractionPoints[1];
    // The array sizes here decide how many bytes are copied and later compared, so RunLetters and
    // RunOptions must be at least this long.
    char letters[RunLettersSize + 1], options[RunOptionsSize + 2];
    std::memcpy(letters, RunLetters, sizeof letters);
    std::memcpy(options, RunOptions, sizeof options);

    writeControlNew();
    const std::string controlNew = readFile("control.new");
    // The file text is already held in controlNew. The reset makes sure that matching values come
    // from that text and not from what the first read left behind.
    resetCaseState();
    readControl(controlNew);

    // Compares entries 0 to count inclusive, so each table needs count + 1 entries. The integers,
    // reals and characters are compared bit by bit, with no tolerance for rounding.
    auto sameSets = [](char letter, const DataSetValues* a, const DataSetValues* b, int count) {
        for (int n = 0; n <= count; ++n) {
            EXPECT_EQ(std::memcmp(a[n].i, b[n].i, sizeof a[n].i), 0) << letter << " " << n;
            EXPECT_EQ(std::memcmp(a[n].r, b[n].r, sizeof a[n].r), 0) << letter << " " << n;
            EXPECT_EQ(std::memcmp(a[n].c, b[n].c, sizeof a[n].c), 0) << letter << " " << n;
        }
    };
    sameSets('F', before.F, Params.F, MaxFNumber);
    sameSets('G', before.G, Params.G, MaxGNumber);
    sameSets('K', before.K, Params.K, MaxKNumber);
    sameSets('P', before.P, Params.P, MaxPNumber);
    sameSets('W', before.W, Params.W, MaxWNumber);
    EXPECT_EQ(std::vector<double>(G3Level + 1, G3Level + 5), levels);
    EXPECT_EQ(G7Count, 2);
    EXPECT_EQ(std::memcmp(&G7List[2], &g7, sizeof g7), 0);
    EXPECT_EQ(G12Count, 2);
    EXPECT_EQ(std::memcmp(&G12List[2], &g12, sizeof g12), 0);
    EXPECT_EQ(G13Count, 1);
    EXPECT_EQ(G18Count, 1);
    EXPECT_EQ(std::memcmp(&G18List[1], &g18, sizeof g18), 0);
    EXPECT_EQ(Diameter[2], diameter2);
    EXPECT_EQ(FallVelocity[2], fall2);
    EXPECT_EQ(IList[2], i2);
    EXPECT_EQ(MWallNo, 1);
    EXPECT_EQ(std::memcmp(&MWall[1], &wall, sizeof wall), 0);
    EXPECT_EQ(W6Count, 3);
    EXPECT_EQ(FixpointI[3], 11);
    EXPECT_EQ(FixpointJ[3], 6);
    EXPECT_EQ(W7Count, 1);
    EXPECT_EQ(AttractionPoints[1].strength, attraction.strength);
    EXPECT_EQ(AttractionPoints[1].type, attraction.type);
    EXPECT_EQ(std::memcmp(RunLetters, letters, sizeof letters), 0) << controlNew;
    EXPECT_EQ(std::memcmp(RunOptions, options, sizeof options), 0) << controlNew;
    // The K 4 and K 6 values are also held in arrays of their own, which the second read must fill
    // with the same numbers as the table.
    for (int e = 1; e <= 6; ++e) {
        EXPECT_EQ(K4Sweeps[e], before.K[4].i[e]);
        EXPECT_EQ(K6Scheme[e], before.K[6].i[e]);
    }
    // The title keeps its text; the comment behind it joins it.
    EXPECT_EQ(std::string(Title + 1).rfind("    Round trip ", 0), 0u) << Title + 1;
}

TEST_F(ControlNew, WriteErrorIsReportedAndTheCallerGoesOn) {
    readControl("G 1 10 5 3 1\nW 1 40 2.5 12.5\n");
    // /dev/full can be opened but refuses the data with ENOSPC, so this reaches the write failure
    // and not the open failure.
    ASSERT_EQ(symlink("/dev/full", "control.new"), 0);
    writeControlNew();
    const std::string full = "Error writing file 'control.new': " + std::string(std::strerror(ENOSPC));
    EXPECT_EQ(StatusText.get(), full);
    EXPECT_TRUE(contains(log(), full + "\n")) << log();

    // Clears the first message, so that the next check sees only what the second writer reports.
    StatusText.set("");
    // Reading the case left a real "control" in the folder, and symlink fails when the name is
    // already taken.
    ASSERT_EQ(unlink("control"), 0);
    ASSERT_EQ(symlink("/dev/full", "control"), 0);
    writeControlMinimal();
    EXPECT_EQ(StatusText.get(), "Error writing file 'control': " + std::string(std::strerror(ENOSPC)));
    EXPECT_TRUE(fileWriteFailed());
}

TEST_F(ControlNew, UnopenableFileEndsTheProcess) {
    struct Case {
        const char* file;
        void (*writer)();
    } cases[] = {{"control.new", writeControlNew}, {"control", writeControlMinimal}};
    for (const Case& c : cases) {
        resetCaseState();
        readControl("G 1 10 5 3 1\nW 1 40 2.5 12.5\n");
        // Clears the name for mkdir. "control" exists from the read just before; "control.new" may
        // not exist, so the result is ignored.
        std::remove(c.file);
        // A folder of that name makes opening for writing fail even for a user whom file
        // permissions would not stop.
        ASSERT_EQ(mkdir(c.file, 0755), 0) << c.file;
        // The statement runs in a child process, so the test itself goes on after the exit. The
        // stream has to be set up before the writer, which does not return. The empty pattern
        // accepts any error output.
        EXPECT_EXIT((recordStatusAtExit(), c.writer()), ExitedWithCode(exitStatus(-4)), "") << c.file;
        // The status text names 'control' for both writers; only the log line names the file that
        // could not be opened.
        EXPECT_EQ(readFile("status.seen"), "cannot open file 'control' ") << c.file;
        EXPECT_TRUE(contains(log(), std::string("Error, cannot open file '") + c.file + "'\n")) << log();
        rmdir(c.file);
    }
}

TEST_F(ControlNew, MinimalControlFile) {
    readControl("T Minimal\nG 1 11 5 5 1\nW 1 40 2.5 12.5\n");
    writeControlMinimal();
    // This writer has its own layout and values: 30 blanks behind the title, K 1 with 60000
    // instead of 50000, and no K 3 to K 6. The five levels from G 1 divide 0 to 100 evenly, in
    // steps of 100 / 4 = 25.
    EXPECT_EQ(readFile("control"),
              "T    Minimal" + std::string(30, ' ') + "title field \n"
              "G 1 11 5 5 1     grid and array sizes\n"
              "G 3 0.000000 25.000000 50.000000 75.000000 100.000000      vertical grid distribution\n"
              "W 1 40.000000 2.500000 12.500000\n"
              "W 2 3 1 5 11\n"
              "K 1 40000 60000\n"
              "K 2 0 1\n");
    // The writer also changes the case state: the levels and the W 2 list, which the input did not
    // give, must afterwards hold the same values as the file.
    const double levels[] = {0, 25, 50, 75, 100};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(G3Level[k], levels[k - 1]) << k;
    EXPECT_EQ(W2Count, 3);
    EXPECT_EQ(W2List[1], 1);
    EXPECT_EQ(W2List[2], 5);
    EXPECT_EQ(W2List[3], 11);
}
