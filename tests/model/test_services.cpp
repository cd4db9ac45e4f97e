// Shared services: the log writer, the fatal exit, numbered file series,
// parallel chunks and sums, pause points and the lettered-file scanner.
#include "support/case_folder.h"

#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/series.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using ::testing::ExitedWithCode;

using LogWriter = CaseFolderTest;

TEST_F(LogWriter, WritesCFormatsExactly) {
    logTruncate();
    // The exact text pins the C conversions: %12.2lf pads 3.14 with eight blanks to twelve
    // characters, and %lg drops the trailing zeros of 1.5.
    logPrintf("%lf|%le|%lg|%12.2lf|%d\n", 1.5, 1.5, 1.5, 3.14159, -7);
    logPrintf("no line end");
    EXPECT_EQ(log(), "1.500000|1.500000e+00|1.5|        3.14|-7\nno line end");
}

// Four threads mix plain lines with reports of three lines. A LogScope has to keep the other
// threads out for its whole lifetime, or a plain line could land between a report's begin and end.
TEST_F(LogWriter, ConcurrentLinesAndReportsStayWhole) {
    logTruncate();
    const std::string line(300, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int n = 0; n < 100; ++n) {
                // True for n = 0, 10, ..., 90: each thread writes 10 reports and 90 plain lines.
                if (n % 10 == 0) {
                    LogScope report;
                    report.printf("report %d begin\n", t);
                    report.printf("report %d body\n", t);
                    report.printf("report %d end\n", t);
                } else {
                    logPrintf("%d %s\n", t, line.c_str());
                }
            }
        });
    for (std::thread& w : writers) w.join();
    std::istringstream in(log());
    std::string l;
    int lines = 0;
    while (std::getline(in, l)) {
        ++lines;
        if (l.rfind("report", 0) == 0) {
            // "report 3" has eight characters, so this keeps the writer's number only while it has
            // one digit.
            const std::string who = l.substr(0, 8);
            ASSERT_EQ(l, who + " begin");
            std::string body, end;
            // The two lines after a begin must belong to the same report, so they are taken here
            // and not by the outer loop.
            ASSERT_TRUE(std::getline(in, body) && std::getline(in, end));
            EXPECT_EQ(body, who + " body");
            EXPECT_EQ(end, who + " end");
            lines += 2;
        } else {
            // One digit, a blank and 300 x make 302; a torn or merged line has another length.
            ASSERT_EQ(l.size(), 302u) << l.substr(0, 40);
        }
    }
    // Per thread 90 plain lines and 10 reports of three lines, so 480 lines in all; a lost line
    // shows here.
    EXPECT_EQ(lines, 4 * (90 + 30));
}

TEST_F(LogWriter, UnopenableLogEndsWithMinusThree) {
    // A directory under this name makes opening it as a file for writing fail.
    ASSERT_EQ(mkdir("ravavu", 0755), 0);
    // EXPECT_EXIT runs its statement in a child process, so the test itself goes on to the next
    // check. On POSIX the parent sees only the low eight bits of an exit code, -3 as 253, hence
    // exitStatus.
    EXPECT_EXIT(logPrintf("anything\n"), ExitedWithCode(exitStatus(-3)), "");
    // Opening the scope is enough to end the process here; nothing is printed.
    EXPECT_EXIT({ LogScope report; }, ExitedWithCode(exitStatus(-3)), "");
}

// A report opened on its first line leaves the log untouched when it writes
// nothing, and an unopenable log still ends the process, at that line.
TEST_F(LogWriter, ReportOpenedOnFirstWriteTouchesTheLogOnlyWhenItWrites) {
    { LogScope quiet(LogOpen::OnFirstWrite); }
    struct stat st;
    EXPECT_NE(stat(LogFileName, &st), 0) << "an empty report created the log";
    {
        LogScope report(LogOpen::OnFirstWrite);
        report.printf("one %d\n", 1);
        report.printf("two\n");
    }
    EXPECT_EQ(log(), "one 1\ntwo\n");

    // mkdir fails while a file has the name, so the log written above has to go first.
    std::remove(LogFileName);
    ASSERT_EQ(mkdir(LogFileName, 0755), 0);
    EXPECT_EXIT(
        {
            { LogScope quiet(LogOpen::OnFirstWrite); }
            std::printf("survived\n");
            LogScope report(LogOpen::OnFirstWrite);
            report.printf("line\n");
        },
        ExitedWithCode(exitStatus(-3)), "");
}

TEST_F(LogWriter, FatalExitFromAParallelLoopEndsOnceWithTheLogComplete) {
    logTruncate();
    // The parallel block sits in a lambda because a preprocessor directive inside macro arguments
    // is not portable.
    auto run = [] {
#pragma omp parallel num_threads(4)
        { fatalLog(-9, "fatal from a worker\n"); }
    };
    EXPECT_EXIT(run(), ExitedWithCode(exitStatus(-9)), "");
    // All threads of the team may call fatalLog, yet the line must stand once. The child wrote it
    // to the file, where the parent can read it.
    EXPECT_EQ(log(), "fatal from a worker\n");
}

using NumberedSeries = CaseFolderTest;

TEST_F(NumberedSeries, NamesArePaddedPerSeries) {
    struct Case {
        const char* prefix;
        // The least number of digits, not a limit: 12345 under 4 digits keeps all five, and 0
        // means no padding.
        int digits;
        int number;
        const char* suffix;
        const char* name;
    } cases[] = {
        {"result.", 4, 3, "", "result.0003"},
        {"result.", 4, 12345, "", "result.12345"},
        {"dabik_", 5, 12, ".dat", "dabik_00012.dat"},
        {"unstruc.", 0, 12, "", "unstruc.12"},
        {"alldata.", 0, 0, "", "alldata.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(seriesName(c.prefix, c.digits, c.number, c.suffix), c.name);
}

TEST_F(NumberedSeries, TakesTheFirstNameThatDoesNotExist) {
    EXPECT_EQ(firstFreeSeriesName("result.", 4), "result.0000");
    writeFile("result.0000", "");
    writeFile("result.0001", "");
    writeFile("result.0003", "");
    // The gap at 2 is taken although 0003 exists; the search does not continue from the highest
    // number.
    EXPECT_EQ(firstFreeSeriesName("result.", 4), "result.0002");
    writeFile("unstruc.mpi2.0", "");
    EXPECT_EQ(firstFreeSeriesNameMpi("unstruc.", 2, 0), "unstruc.mpi2.1");
    // The number after "mpi" belongs to the series name, so unstruc.mpi2.0 does not occupy a name
    // here.
    EXPECT_EQ(firstFreeSeriesNameMpi("unstruc.", 3, 0), "unstruc.mpi3.0");
}

TEST(ParallelChunks, ChunksOfARange) {
    // F 206 = 4 over cells 1..10: 2, 2, 2 and the rest.
    const int sizes[] = {2, 2, 2, 4};
    int next = 1;
    for (int c = 0; c < 4; ++c) {
        // 10 / 4 gives 2 cells per chunk; the last one also takes the remainder of 2, cells 7..10.
        const IndexRange r = chunkOf(1, 10, 4, c);
        EXPECT_EQ(r.first, next);
        EXPECT_EQ(r.last - r.first + 1, sizes[c]);
        next = r.last + 1;
    }
    // Fewer cells than chunks: only the last chunk holds cells.
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(chunkOf(1, 3, 4, c).empty());
    // 3 / 4 gives 0 cells per chunk, so the remainder, the whole range, falls to the last chunk.
    EXPECT_EQ(chunkOf(1, 3, 4, 3).first, 1);
    EXPECT_EQ(chunkOf(1, 3, 4, 3).last, 3);
    // F 206 below 1 counts as one chunk.
    EXPECT_EQ(chunkOf(5, 9, 0, 0).last, 9);
}

TEST(ParallelChunks, ThreadsShareTheChunksContiguouslyAndCoverTheRange) {
    struct Case {
        int first, last, chunks, threads;
    } cases[] = {{1, 10, 4, 2}, {1, 100, 5, 2}, {1, 3, 4, 2}, {7, 1000, 8, 3}, {1, 50, 2, 4}, {1, 10, 0, 2}};
    for (const Case& c : cases) {
        int next = c.first;
        for (int t = 0; t < c.threads; ++t) {
            const IndexRange r = threadRange(c.first, c.last, c.chunks, t, c.threads);
            // A thread may have no cells: with 2 chunks for 4 threads two get no chunk, and with 3
            // cells in 4 chunks thread 0 gets only empty ones.
            if (r.empty()) continue;
            EXPECT_EQ(r.first, next) << c.chunks << " chunks, thread " << t;
            next = r.last + 1;
        }
        // The check inside the loop finds gaps and overlaps between threads; this one finds cells
        // missing at the end.
        EXPECT_EQ(next, c.last + 1) << c.chunks << " chunks over " << c.threads << " threads";
    }
    // Thread t < r gets one chunk more: 5 chunks of 20 over 2 threads.
    EXPECT_EQ(threadRange(1, 100, 5, 0, 2).last, 60);
}

TEST(ParallelChunks, CompareAndSwapSumEqualsSerialSum) {
    const int n = 100000;
    // Cells count from 1, so element 0 stays unused.
    std::vector<double> v(n + 1);
    double serial = 0;
    for (int c = 1; c <= n; ++c) {
        v[c] = 1.0 / c;
        serial += v[c];
    }
    double shared = 0;
#pragma omp parallel num_threads(4)
    {
        const IndexRange r = myThreadRange(1, n, 8);
        double partial = 0;
        for (int c = r.first; c <= r.last; ++c) partial += v[c];
        // Each thread adds its own partial sum once; a plain += on the shared value could lose
        // another thread's addition.
        atomicAddDouble(&shared, partial);
    }
    // The partial sums are added in another order than the serial loop, which rounds differently,
    // so the comparison has a relative tolerance.
    EXPECT_NEAR(shared, serial, 1e-9 * serial);
}

TEST(PausePoints, ReleasedByAnotherThread) {
    // Set before the thread starts, so that waitPoint(3) finds its point requested.
    PauseFlag = 3;
    std::atomic<bool> passed{false};
    std::thread computation([&] {
        // Without the mark waitPoint would return at once, as OtherThreadsNeverWait shows.
        ComputationThreadMark mark;
        waitPoint(3, "PauseFlag = 3");
        passed = true;
    });
    while (!computationHeld()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read as soon as the hold is seen, so waitPoint has to set the text before it reports the
    // hold.
    EXPECT_EQ(StatusText.get(), "PauseFlag = 3");
    EXPECT_FALSE(passed);
    PauseFlag = 0;
    computation.join();
    EXPECT_TRUE(passed);
    EXPECT_FALSE(computationHeld());
}

// Without windows nobody can release a wait: the installed handler gets the
// point and its text (the headless driver ends the process there), and the
// hold is recorded as a halt.
namespace {
// The handler below captures nothing, so it hands its arguments to the test through these
// variables.
int handledPoint = 0;
std::string handledText;
}  // namespace

TEST(PausePoints, UnreleasableWaitGoesToTheHandler) {
    resetFlowOutcome();
    handledPoint = 0;
    PauseFlag = 3;
    setUnreleasableHoldHandler([](int point, const char* text) {
        handledPoint = point;
        handledText = text;
        PauseFlag = 0;  // lets this test's wait end; the real handler does not return
    });
    // The join comes before the checks, so they read what the handler stored only after the wait
    // has ended.
    std::thread([] {
        ComputationThreadMark mark;
        waitPoint(4, "PauseFlag = 4");  // not the flag's point: passes
        EXPECT_EQ(handledPoint, 0);
        waitPoint(3, "PauseFlag = 3");
    }).join();
    // The handler is shared by the whole process and must not stay for later tests.
    setUnreleasableHoldHandler(nullptr);
    EXPECT_EQ(handledPoint, 3);
    EXPECT_EQ(handledText, "PauseFlag = 3");
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Halted);
    EXPECT_EQ(lastHaltPoint(), 3);
    EXPECT_EQ(lastHaltText(), "PauseFlag = 3");
    EXPECT_FALSE(computationHeld());
    resetFlowOutcome();
}

TEST(PausePoints, OtherThreadsNeverWait) {
    PauseFlag = 5;
    waitPoint(5, "PauseFlag = 5");  // returns at once off a computation thread
    // Off a computation thread haltPoint returns false without holding, but still sets the status
    // text.
    EXPECT_FALSE(haltPoint(30, "Error in grid levels"));
    EXPECT_EQ(StatusText.get(), "Error in grid levels");
    PauseFlag = 0;
}

TEST_F(NumberedSeries, ScannerFindsRecordLettersWithinItsBudget) {
    writeFile("lettered", "E 1 2 3\r\nx E 4\nQ E\xff E 9\n");
    std::FILE* f = std::fopen("lettered", "r");
    LetteredScanner scan(f, "E");
    std::vector<int> values;
    while (scan.next()) {
        int v;
        // The read moves the same file position the scanner goes on from: after E 1 the scan
        // passes over 2 and 3. A letter without a number adds nothing.
        if (std::fscanf(scan.file(), "%d", &v) == 1) values.push_back(v);
    }
    std::fclose(f);
    EXPECT_EQ(values, (std::vector<int>{1, 4}));  // Q is not a record letter; 0xFF ends the pass

    writeFile("budget", "E 1 abcdefgh E 2\n");
    f = std::fopen("budget", "r");
    // Ten characters lie between the 1 and the second E, more than the limit of 8, so 2 is not
    // reached.
    LetteredScanner limited(f, "E", 8);
    values.clear();
    while (limited.next()) {
        int v;
        if (std::fscanf(limited.file(), "%d", &v) == 1) values.push_back(v);
    }
    std::fclose(f);
    EXPECT_EQ(values, (std::vector<int>{1}));
}

TEST(FileWrites, QuitWaitsForWritersToFinish) {
    std::atomic<bool> written{false};
    std::thread writer;
    {
        // Opened here, before the thread exists, and ended by the thread's delete. A scope opened
        // inside the thread could come too late for waitUntilIdle to see it.
        auto* scope = new FileWriteScope;
        writer = std::thread([&, scope] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Set before the scope ends; the other way round the waiting thread could wake and
            // still read false.
            written = true;
            delete scope;
        });
    }
    FileWriteScope::waitUntilIdle();
    // Checked before the join, which would make it true even if waitUntilIdle had not waited.
    EXPECT_TRUE(written);
    writer.join();
}
