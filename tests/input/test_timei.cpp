// The time-series file timei: records and their optional parts, the errors
// and their report, repetition, timei.out and the monitoring periods.
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/input/timei.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A small transient case with three fractions; its series tables hold F 81 + 1 records.
const std::string BaseControl = "G 1 10 8 4 3\nF 65 100 100 100 10 10\nF 17 1\n";

std::string hRecords(int n, double step) {
    std::string s;
    char line[64];
    for (int k = 0; k < n; ++k) {
        std::snprintf(line, sizeof line, "H %g 1.5 2.5\n", k * step);
        s += line;
    }
    return s;
}

class Timei : public CaseFolderTest {
protected:
    void openCase(const std::string& extra = "") {
        readControl(BaseControl + extra);
        ASSERT_GE(ensureUnstructuredArrays(), 0.0);
        ASSERT_NE(TimeiTime, nullptr);
        ensureDischargeGroups();
    }
    // Makes discharge groups 1 .. n inflow groups with faces.
    void inflowGroups(int n) {
        for (int g = 1; g <= n; ++g) {
            DischargeGroups[g].inflow = 1;
            DischargeGroups[g].surfno = 1;
        }
    }
    int read(const std::string& content) {
        writeFile("timei", content);
        return readTimei();
    }
};

}  // namespace

TEST_F(Timei, NoFileLeavesAnEmptySeries) {
    openCase();
    NoTimeiSteps = 5;
    NoTimeoPeriods = 2;
    NoTimeiAtimes = 3;
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(StatusText.get(), "have not used 'timei' file ");
    EXPECT_EQ(NoTimeiSteps, 0);
    EXPECT_EQ(NoTimeoPeriods, 0);
    EXPECT_EQ(NoTimeiAtimes, 0);
    EXPECT_FALSE(fileExists("timei.out"));
}

TEST_F(Timei, SteadyCaseHasNoTablesAndReadsNothing) {
    readControl("G 1 10 8 4 1\nF 65 100 100 100 10 10\n");
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
    ASSERT_EQ(TimeiTime, nullptr);
    EXPECT_EQ(read("H 0 1 2\nH 10 1 2\n"), 0);
    EXPECT_EQ(NoTimeiSteps, 0);
    EXPECT_TRUE(contains(log(), "Have not read the timei file"));
}

TEST_F(Timei, HRecordsResultTimesAndAMonitoringPeriod) {
    openCase();
    const std::string file =
        "case m3: levels only\n"
        "H 0 10.5 9.5\nH 600 10.7 9.7\nH 1200 10.9 9.9\n"
        "A 600\n"
        "O 300 2\nh 5 3\nz 6 3\n";
    const std::string before = log();
    EXPECT_EQ(read(file), 0);
    EXPECT_EQ(log(), before);  // a good read writes nothing
    EXPECT_EQ(NoTimeiSteps, 3);
    EXPECT_DOUBLE_EQ(TimeiTime[2], 1200);
    EXPECT_DOUBLE_EQ(TimeiValue[1], 10.7);
    EXPECT_DOUBLE_EQ(TimeiLevel[1], 9.7);
    EXPECT_EQ(TimeiFlag, 0);
    EXPECT_EQ(TimeiStepsGiven, 0);
    ASSERT_EQ(NoTimeiAtimes, 1);
    EXPECT_DOUBLE_EQ(TimeiAtimes[0], 600);
    ASSERT_EQ(NoTimeoPeriods, 1);
    const TimeoRecord& p = TimeoRecords[0];
    EXPECT_DOUBLE_EQ(p.starttime, 300);
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.letter[0], 'h');
    EXPECT_EQ(p.i[0], 5);
    EXPECT_EQ(p.j[0], 3);
    EXPECT_EQ(p.letter[1], 'z');
    EXPECT_EQ(p.number[1], 6);
    EXPECT_EQ(p.j[1], 3);

    // Repeated twice: period t(N-1) + t(1) = 1800.
    Fint(547) = 2;
    EXPECT_EQ(read(file), 0);
    ASSERT_EQ(NoTimeiSteps, 9);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(TimeiTime[k], 600.0 * k) << k;
    EXPECT_DOUBLE_EQ(TimeiValue[7], 10.7);
    EXPECT_DOUBLE_EQ(TimeiLevel[8], 9.9);
}

TEST_F(Timei, RecordsReadTheirOptionalParts) {
    openCase();
    inflowGroups(2);
    Fint(37) = 1;
    Freal(52) = 0.5;  // wind
    G51Factor[2] = 2.0;
    QCount = 2;
    QList[0].code = 42;    // irradiance
    QList[1].code = 1060;  // extra value
    MCount = 2;
    Gint(6, 3) = 7;        // D and N carry a level
    // I: 5 values, 2 groups x 3 fractions, wind, irradiance.
    // J: 6 values, conc without factors, irradiance.
    // N: time, step, 9 discharges, level, wind, 2 M values, irradiance, extra.
    const std::string file =
        "I 0 1 2 3 4  11 12 13 21 22 23  5 6 7  800\n"
        "J 10 0 0 3 4 2  31 32 33 41 42 43  900\n"
        "N 20 4  1 2 3 4 5 6 7 8 9  8.5  1 2 3  0.1 0.2  700 15\n"
        "D 0 1 2 3 4 5 6 7 8 9 5.5\n"
        "Q 10 9 8 7 6 5 4 3 2 1\n";
    ASSERT_EQ(read(file), 0) << log();
    ASSERT_EQ(NoTimeiSteps, 3);
    // I: G 51 factor on fraction 2 of both groups, groups at f + g * nfractions.
    EXPECT_DOUBLE_EQ(TimeiConc[0][5], 22.0 * 2.0);
    EXPECT_DOUBLE_EQ(TimeiConc[0][6], 23.0);
    EXPECT_DOUBLE_EQ(TimeiWind[0][2], 7.0);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[0], 800.0);
    // J: no factors, its time step.
    EXPECT_DOUBLE_EQ(TimeiConc[1][2], 32.0);
    EXPECT_DOUBLE_EQ(TimeiValue2[1], 2.0);
    EXPECT_DOUBLE_EQ(TimeiWind[1][0], 0.0);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[1], 900.0);
    // N: M values from position 0.
    EXPECT_DOUBLE_EQ(TimeiQ[2][9], 9.0);
    EXPECT_DOUBLE_EQ(TimeiLevel[2], 8.5);
    EXPECT_DOUBLE_EQ(TimeiWind[2][1], 2.0);
    EXPECT_DOUBLE_EQ(TimeiConc[2][1], 0.2);
    EXPECT_DOUBLE_EQ(TimeiQ1060[2], 15.0);
    // D and Q fill records 0 and 1.
    EXPECT_DOUBLE_EQ(TimeiQ[0][3], 3.0);
    EXPECT_DOUBLE_EQ(TimeiLevel[0], 5.5);
    EXPECT_DOUBLE_EQ(TimeiQ[1][1], 9.0);
    EXPECT_EQ(TimeiStepsGiven, 1);
    EXPECT_EQ(TimeiFlag, 1);

    // C records replace the concentrations of the records of their times, without factors.
    ASSERT_EQ(read(file + "C 0 .1 .2 .3 .4 .5 .6\nC 10 1 2 3 4 5 6\n"), 0) << log();
    EXPECT_DOUBLE_EQ(TimeiConc[0][5], 0.5);
    EXPECT_DOUBLE_EQ(TimeiConc[1][6], 6.0);
}

TEST_F(Timei, ConcentrationsOfNineGroupsFitTheirRecords) {
    openCase();
    inflowGroups(9);
    Fint(37) = 1;
    std::string file = "I 0 1 0 2 3";
    for (int k = 1; k <= 27; ++k) file += " " + std::to_string(k);
    file += "\nI 10 1 0 2 3";
    for (int k = 1; k <= 27; ++k) file += " " + std::to_string(100 + k);
    ASSERT_EQ(read(file + "\n"), 0) << log();
    EXPECT_EQ(NoTimeiSteps, 2);
    EXPECT_DOUBLE_EQ(TimeiConc[0][27], 27.0);  // fraction 3 of group 9
    EXPECT_DOUBLE_EQ(TimeiConc[1][1], 101.0);   // the next record is untouched by the first
    EXPECT_DOUBLE_EQ(TimeiConc[1][27], 127.0);
}

TEST_F(Timei, MRecordsMakeTheSeriesOnlyWhileNoOtherRecordDid) {
    openCase();
    MCount = 3;
    ASSERT_EQ(read("M 0 5 1 2 3\nM 100 5 4 5 6\n"), 0) << log();
    EXPECT_EQ(NoTimeiSteps, 2);
    EXPECT_DOUBLE_EQ(TimeiConc[1][2], 6.0);
    EXPECT_EQ(TimeiStepsGiven, 1);

    ASSERT_EQ(read("H 0 1 2\nH 10 1 2\nH 20 1 2\nM 0 5 1 2 3\n"), 0) << log();
    EXPECT_EQ(NoTimeiSteps, 3);
}

// A negative sediment concentration would take sediment out through an
// inflow: code 104 with the record, its time and the value named. Values of
// the M and N records that belong to a water-quality constituent may be
// negative (a temperature below zero).
TEST_F(Timei, NegativeSedimentConcentrationIsAnError) {
    struct Case {
        const char* name;
        const char* file;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"I record", "I 0 1 0 2 3  0.1 0.2 0.3\nI 10 1 0 2 3  0.1 -0.2 0.3\n", 104,
         "I data set at time 10.000000: concentration number 2 is -0.2\n"},
        {"J record", "J 0 1 0 2 3 1  0.1 0.2 -1e-3\n", 104, "J data set at time 0.000000: concentration number 3 is -0.001\n"},
        {"C record", "I 0 1 0 2 3  0.1 0.2 0.3\nC 0 -0.1 0.2 0.3\n", 104,
         "C data set at time 0.000000: concentration number 1 is -0.1\n"},
        {"M record, a size", "M 0 1  0.5 -0.5\n", 104, "M data set at time 0.000000: concentration number 2 is -0.5\n"},
        {"M record, a constituent", "M 0 1  -4 0.5\n", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        openCase();
        inflowGroups(1);
        Fint(37) = 1;
        // Two M data sets: running number 0 a constituent, 1 size 2 of group 1.
        MCount = 2;
        MInflow[1].order[0] = 0;
        MInflow[1].order[2] = 1;
        logTruncate();
        EXPECT_EQ(read(c.file), c.code) << log();
        if (!c.line) continue;
        EXPECT_TRUE(contains(log(), std::string("Error in timei file: code 104\nA sediment inflow concentration is "
                                                "negative\n") +
                                        c.line))
            << log();
    }
}

TEST_F(Timei, TimeiFlagAndStepsGiven) {
    openCase();
    struct Case {
        const char* file;
        int flag;
        int stepsGiven;
    } cases[] = {
        {"H 0 1 2\nH 10 1 2\n", 0, 0},
        {"I 0 0 5 1 2\nI 10 0 5 1 2\n", 0, 0},  // q1 is 0
        {"I 0 3 0 1 2\n", 1, 0},
        {"J 0 3 0 1 2 5\n", 0, 1},               // J never sets it
        {"H 0 1 2\nD 0 1 2 3 4 5 6 7 8 9\n", 1, 0},
        {"N 0 5 1 2 3 4 5 6 7 8 9\n", 1, 1},
    };
    for (const Case& c : cases) {
        TimeiFlag = 0;
        TimeiStepsGiven = 7;
        EXPECT_EQ(read(c.file), 0) << c.file << log();
        EXPECT_EQ(TimeiFlag, c.flag) << c.file;
        EXPECT_EQ(TimeiStepsGiven, c.stepsGiven) << c.file;
    }
    // Never cleared here.
    TimeiFlag = 1;
    EXPECT_EQ(read("H 0 1 2\n"), 0);
    EXPECT_EQ(TimeiFlag, 1);
}

TEST_F(Timei, ErrorsStopTheReading) {
    openCase();
    inflowGroups(1);
    struct Case {
        std::string file;
        int code;
        int records;   // NoTimeiSteps after the call
        int periods;   // NoTimeoPeriods
    } cases[] = {
        {"I 0 1 0 2 3\nI 10 1 0 2 3\nI 5 1 0 2 3\nI 20 1 0 2 3\n", 9, 2, 0},
        {"I 0 1 0 2\n", 8, 0, 0},
        {"I -1 1 0 2 3\n", 8, 0, 0},
        {"H 0 1\n", 65, 0, 0},
        {"H -5 1 2\n", 65, 0, 0},
        {"H nan 1 2\n", 105, 0, 0},  // not a number is not a time: refused as a value that is none
        {"J 0 1 0 2 3 -1\n", 12, 0, 0},
        {"H 0 1 2\nO 10 26\nh 5 3\n", 1, 1, 0},
        {"O -1 1\nh 5 3\n", 2, 0, 0},
        {"O 10 1\nh 5 3\nO 5 1\nh 5 3\n", 3, 0, 1},
        {"O 0 1\nj 5\n", 5, 0, 0},
        {"O 0 1\nh 11 3\n", 4, 0, 0},   // i beyond ni
        {"O 0 1\nh 5 9\n", 6, 0, 0},    // j beyond nj
        {"O 0 1\nh 5\n", 6, 0, 0},
        {"O 0 1\np 101\n", 4, 0, 0},    // beyond MaxCeller
        {"O 0 1\np 0\n", 4, 0, 0},
        {"O 0 1\nu -3\n", 4, 0, 0},
        {"O 0 1\nc 5 4\n", 6, 0, 0},    // fraction index above nfractions
        {"O 0 1\nq 5 0\n", 17, 0, 0},   // F 50 is 0
        {"O 0 1\nm 0\n", 4, 0, 0},      // no constituent to follow
        {"D 0 1 2 3 4 5 6 7 8\n", 102, 0, 0},
        {"D 0 1 2 3 4 5 6 7 8 9\nD -2 1 2 3 4 5 6 7 8 9\n", 8, 1, 0},
        {"D 10 1 2 3 4 5 6 7 8 9\nD 5 1 2 3 4 5 6 7 8 9\n", 9, 1, 0},
        {"H 0 1 2\nH 10 1 2\nD 0 1 2 3 4 5 6 7 8 9\nD 10.01 1 2 3 4 5 6 7 8 9\n", 15, 2, 0},
        {"H 0 1 2\nQ 0 1 2 3\n", 30, 1, 0},
        {"H 0 1 2\nQ x\n", 105, 1, 0},  // a word on the time's own line
        {"H 0 1 2\nQ\n", 63, 1, 0},
        {"H 0 1 2\nQ 0 1 2 3 4 5 6 7 8 9\nQ 10 1 2 3 4 5 6 7 8 9\n", 15, 1, 0},  // no second record
        {"C 0 1 2 3\n", 15, 0, 0},   // no record of that time yet
        {"H 0 1 2\nC -1 1 2 3\n", 64, 1, 0},
        {"H 0 1 2\nC 0 1 2\n", 20, 1, 0},
    };
    for (const Case& c : cases) {
        StatusText.set("");
        EXPECT_EQ(read(c.file), c.code) << c.file;
        EXPECT_EQ(NoTimeiSteps, c.records) << c.file;
        EXPECT_EQ(NoTimeoPeriods, c.periods) << c.file;
        char status[64];
        std::snprintf(status, sizeof status, "Error in 'timei' file: code %d ", c.code);
        EXPECT_EQ(StatusText.get(), status) << c.file;
    }
    // The out-of-order record stays stored, uncounted.
    EXPECT_EQ(read(cases[0].file), 9);
    EXPECT_DOUBLE_EQ(TimeiTime[2], 5.0);
}

TEST_F(Timei, TablesFull) {
    openCase();
    // A: 100 times, O: 20 periods; one more stops with nothing stored.
    std::string a;
    for (int k = 0; k <= 100; ++k) a += "A " + std::to_string(k) + "\n";
    EXPECT_EQ(read(a), 44);
    EXPECT_EQ(NoTimeiAtimes, 100);
    EXPECT_DOUBLE_EQ(TimeiAtimes[99], 99.0);

    std::string o;
    for (int k = 0; k < 21; ++k) o += "O " + std::to_string(k) + " 1\nn " + std::to_string(k + 1) + "\n";
    EXPECT_EQ(read(o), 7);
    EXPECT_EQ(NoTimeoPeriods, 20);
    EXPECT_EQ(TimeoRecords[19].number[0], 20);

    // F 81 200 records: the 201st is one too many.
    EXPECT_EQ(read(hRecords(200, 1)), 0);
    EXPECT_EQ(NoTimeiSteps, 200);
    EXPECT_EQ(read(hRecords(201, 1)), 11);
    EXPECT_EQ(StatusText.get(), "Error in 'timei': use F 81 or increase its value");
    EXPECT_TRUE(contains(log(), "Error in timei file: code 11\nToo many time steps given in the timei file. Use F 81 "
                                "in the control file or increase its existing value"));
    // The counters of M and D records are bounded alike.
    std::string m;
    for (int k = 0; k < 201; ++k) m += "M " + std::to_string(k) + " 1\n";
    EXPECT_EQ(read(m), 11);
    EXPECT_EQ(NoTimeiSteps, 201);
    std::string d;
    for (int k = 0; k < 201; ++k) d += "D " + std::to_string(k) + " 1 2 3 4 5 6 7 8 9\n";
    EXPECT_EQ(read(d), 11);
    EXPECT_EQ(NoTimeiSteps, 201);
}

TEST_F(Timei, ErrorReportInTheLog) {
    openCase();
    inflowGroups(2);
    Fint(37) = 1;
    EXPECT_EQ(read("I 0 1.5 0 2 3 1 2 3 4 5 6\nI 10 2.5 0 2 3 1 2 3 4 5 6\nI 20 3 0 2 3 1 2\n"), 101);
    EXPECT_EQ(NoTimeiSteps, 2);
    char line[256];
    std::string expected = "Error in timei file: code 101\n"
                           "Not read enough sediment concentrations on the I data set\n"
                           "The number of floats should be 3 * 2 (sediment sizes * number of inflow groups)\n"
                           "Have read 2 data sets from timei file: \n";
    for (double t : {0.0, 10.0}) {
        std::snprintf(line, sizeof line, "%lf ", t);
        expected += line;
        for (int g = 1; g <= 9; ++g) {
            std::snprintf(line, sizeof line, " %lf", g == 1 ? (t == 0 ? 1.5 : 2.5) : 0.0);
            expected += line;
        }
        expected += "\n";
    }
    // The error, not the table, ends the log: the record's line and what it misses.
    expected += "Error in timei, line 3: I 20 3 0 2 3 1 2: a value is missing: the I record ends after 7 values (the "
                "file ends there: a line cut short?) (code 101)\n";
    const std::string text = log();
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
    EXPECT_EQ(StatusText.get(), "Error in 'timei' file: code 101 ");
}

TEST_F(Timei, TheLastFailingPartGivesTheCode) {
    openCase();
    inflowGroups(1);
    Fint(37) = 1;
    Freal(52) = 1.0;
    // Concentrations and wind both missing: the wind is read last.
    EXPECT_EQ(read("I 0 1 0 2 3\n"), 12);
    EXPECT_EQ(NoTimeiSteps, 0);
    // A J record in a case without sediment and irradiance needs only its six values.
    Fint(37) = 0;
    EXPECT_EQ(read("J 0 1 0 2 3 5\nJ 10 1 0 2 3 5\n"), 0);
    EXPECT_EQ(NoTimeiSteps, 2);
}

TEST_F(Timei, TextBetweenRecordsAndTheEndOfTheFile) {
    openCase();
    EXPECT_EQ(read("series of the upper gauge\nH 0 1 2\nsome remark I 10 1 0 2 3\nend\n"), 0);
    ASSERT_EQ(NoTimeiSteps, 2);
    EXPECT_DOUBLE_EQ(TimeiQ[1][1], 1.0);
    EXPECT_EQ(read(std::string("H 0 1 2\n\xff") + "H 10 1 2\n"), 0);
    EXPECT_EQ(NoTimeiSteps, 1);
}

TEST_F(Timei, CharacterBudgetOfThreeThousandPerRecord) {
    openCase("F 81 2\n");
    EXPECT_EQ(read("H 0 1 2\n" + std::string(5900, ' ') + "H 10 1 2\n"), 0);
    EXPECT_EQ(NoTimeiSteps, 2);
    EXPECT_EQ(read("H 0 1 2\n" + std::string(6100, ' ') + "H 10 1 2\n"), 0);
    EXPECT_EQ(NoTimeiSteps, 1);
}

TEST_F(Timei, EveryCallStartsAfresh) {
    openCase();
    inflowGroups(1);
    Fint(37) = 1;
    std::string a;
    for (int k = 0; k < 60; ++k) a += "A " + std::to_string(10 * k) + "\n";
    const std::string file = a + "I 0 1 0 2 3 .5 .6 .7\nI 10 1 0 2 3 .5 .6 .7\nO 0 1\nn 1\n";
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(read(file), 0) << call;
        EXPECT_EQ(NoTimeiSteps, 2);
        EXPECT_EQ(NoTimeiAtimes, 60);
        EXPECT_EQ(NoTimeoPeriods, 1);
    }
    // A shorter file leaves nothing of the longer one behind.
    EXPECT_EQ(read("H 0 1 2\n"), 0);
    EXPECT_DOUBLE_EQ(TimeiTime[1], 0.0);
    EXPECT_DOUBLE_EQ(TimeiConc[0][1], 0.0);
}

TEST_F(Timei, CyclicRepetition) {
    openCase("F 81 10\n");
    Fint(547) = 2;
    EXPECT_EQ(read("H 0 1 2\nH 10 3 4\nH 20 5 6\n"), 0);
    ASSERT_EQ(NoTimeiSteps, 9);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(TimeiTime[k], 10.0 * k) << k;
    EXPECT_DOUBLE_EQ(TimeiValue[4], 3.0);
    EXPECT_DOUBLE_EQ(TimeiLevel[8], 6.0);

    // One record gives no period: nothing repeated, a warning.
    EXPECT_EQ(read("H 0 1 2\n"), 0);
    EXPECT_EQ(NoTimeiSteps, 1);
    EXPECT_TRUE(contains(log(), "Warning: F 547 needs at least two records in the timei file; no repetition\n"));

    // 4 x 3 = 12 records do not fit 11: code 11 before any repeated record.
    Fint(547) = 3;
    EXPECT_EQ(read("H 0 1 2\nH 10 3 4\nH 20 5 6\n"), 11);
    EXPECT_EQ(NoTimeiSteps, 3);
    EXPECT_DOUBLE_EQ(TimeiTime[3], 0.0);
    EXPECT_EQ(StatusText.get(), "Error in 'timei': use F 81 or increase its value");
}

TEST_F(Timei, TimeiOutWithF1D) {
    openCase("F 1 D\n");
    inflowGroups(2);
    Fint(37) = 1;
    EXPECT_EQ(read("I 0 1 2 3 4 .1 .2 .3 .4 .5 .6\nI 10 5 6 7 8 .7 .8 .9 1 1 1\n"), 0);
    EXPECT_EQ(readFile("timei.out"),
              "Time q1 q2 q3 h1 h2 c0\n"
              "0.000000 1.000000 2.000000 3.000000 4.000000 0.1 0.2 0.3 \n"
              "10.000000 5.000000 6.000000 7.000000 8.000000 0.7 0.8 0.9 \n");

    std::filesystem::remove("timei.out");
    std::filesystem::create_directory("timei.out");
    EXPECT_EQ(read("H 0 1 2\n"), 0);
    EXPECT_TRUE(contains(log(), "Error opening timei.out file\n\n"));
}

// A run longer than its series holds the last record's values and says so
// once per reading of the file; a single record holds for the whole run.
TEST_F(Timei, ARunPastTheSeriesHoldsItsLastRecordAndSaysSoOnce) {
    openCase();
    const std::string past = "Note: time 12 s is past the last record of the timei file (10 s): its values are held "
                             "for the rest of the run\n";
    for (int reading = 1; reading <= 2; ++reading) {
        SCOPED_TRACE(reading);
        ASSERT_EQ(read("H 0 1 2\nH 10 3 4\n"), 0);
        for (double t : {5.0, 12.0, 20.0}) {
            const TimeiPosition p = timeiPosition(t);
            if (t > 10.0) {
                EXPECT_EQ(p.after, 1);
                EXPECT_EQ(p.w, 0.0) << "the last record's values";
            }
        }
        EXPECT_EQ(occurrences(log(), past), reading);
    }
    ASSERT_EQ(read("H 7 3 4\n"), 0);
    EXPECT_TRUE(contains(log(), "Note: the timei file holds a single record (time 7 s): its values hold for the "
                                "whole run\n"));
    const TimeiPosition single = timeiPosition(50.0);
    EXPECT_EQ(single.before, 0);
    EXPECT_EQ(single.after, 0);
    EXPECT_EQ(occurrences(log(), "is past the last record"), 2) << "a single record is said when read";
}

// A time-series value with a decimal comma, a slash, a sign or a letter inside
// or right after it stops the reading as a series that cannot be read (the
// start-up run ends 2), naming the file, the line and its text as the log's
// last line; the run went on with the number before it. Whole numbers in any
// of their forms read as typed, in each value of the record.
TEST_F(Timei, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const char* const lines[] = {"H 600 @ 9.5", "H @ 10.5 9.5", "H 600 10.5 @"};
    for (const char* line : lines)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string typed = typedInto(line, v.typed);
            SCOPED_TRACE(typed);
            resetCaseState();
            logTruncate();
            openCase();
            EXPECT_EQ(read("H 0 10.5 9.5\n" + typed + "\nH 1200 10.9 9.9\n"), 105);
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("timei", 2, typed, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    // A value left empty, a blank inside a number, the file cut in the line:
    // the record's code, or 106 for a number after its last value, with the
    // line as the log's last line.
    for (const char* line : lines)
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt("H 0 10.5 9.5\n" + std::string(line) + "\nH 1200 10.9 9.9\n", d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            resetCaseState();
            logTruncate();
            openCase();
            EXPECT_EQ(read(damaged.content), d.kind == LineDamage::BlankInNumber ? 106 : 65);
            EXPECT_TRUE(refusesLine(log(), "timei", 2, damaged.line, d.says)) << log();
        }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        SCOPED_TRACE(v.typed);
        resetCaseState();
        openCase();
        ASSERT_EQ(read(typedInto("H 0 10.5 9.5\r\nH 600 @ 9.5\r\nH 1200 10.9 9.9\r\n", v.typed)), 0) << log();
        ASSERT_EQ(NoTimeiSteps, 3);
        EXPECT_DOUBLE_EQ(TimeiValue[1], v.value);
        EXPECT_DOUBLE_EQ(TimeiLevel[2], 9.9);
    }
}
