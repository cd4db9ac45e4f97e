// The checked output file every writer uses: a write lost to a full disk or a
// file-size limit is reported once, by name and reason, and recorded for the
// process status; a file that replaces an input is renamed into place only
// when whole; the log's own failure goes to stderr.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace output_file_test {

namespace {

namespace fs = std::filesystem;

using OutputFiles = CaseFolderTest;

// A file-size limit on this process (with its signal ignored, as the
// programs ignore it) for the lifetime of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Writes `bytes` characters through an OutputFile; what close() says.
bool writeThrough(const std::string& name, std::size_t bytes, char fill,
                  OutputFile::Replace replace = OutputFile::Replace::InPlace) {
    OutputFile out(name, "w", replace);
    if (!out) return false;
    for (std::size_t k = 0; k < bytes; ++k) std::fputc(fill, out.get());
    return out.close();
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

TEST_F(OutputFiles, LostWritesAreReportedOnceByNameAndReason) {
    const struct {
        const char* name;
        const char* file;
        bool fullDisk;  // linked to /dev/full; else written under a 2000-byte limit
        std::size_t bytes;
        int error;
    } cases[] = {
        {"full disk, one buffer", "small.dat", true, 100, ENOSPC},
        {"full disk, many buffers", "large.dat", true, 300000, ENOSPC},
        {"file-size limit", "limited.dat", false, 5000, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearWriteFailures();
        std::remove("ravavu");
        if (c.fullDisk) fs::create_symlink("/dev/full", c.file);
        bool written;
        {
            FileSizeLimit limit(c.fullDisk ? RLIM_INFINITY : 2000);
            written = writeThrough(c.file, c.bytes, 'x');
        }
        const std::string line = "Error writing file '" + std::string(c.file) + "': " + reason(c.error);
        EXPECT_FALSE(written);
        EXPECT_EQ(log(), line + "\n");
        EXPECT_EQ(StatusText.get(), line);
        EXPECT_TRUE(fileWriteFailed());
        EXPECT_EQ(cleanEndStatus(), WriteFailedExit);
    }
    // A file written whole leaves no trace.
    clearWriteFailures();
    std::remove("ravavu");
    EXPECT_TRUE(writeThrough("whole.dat", 300000, 'y'));
    EXPECT_EQ(fs::file_size("whole.dat"), 300000u);
    EXPECT_FALSE(fileExists("ravavu"));
    EXPECT_FALSE(fileWriteFailed());
    EXPECT_EQ(cleanEndStatus(), 0);
}

TEST_F(OutputFiles, ReplacedFileStaysAsItWasUntilTheNewOneIsWhole) {
    const auto whenComplete = OutputFile::Replace::WhenComplete;
    writeFile("input", std::string(1000, 'a'));
    ASSERT_EQ(chmod("input", 0640), 0);
    {
        FileSizeLimit limit(2000);
        EXPECT_FALSE(writeThrough("input", 5000, 'b', whenComplete));
    }
    EXPECT_EQ(readFile("input"), std::string(1000, 'a'));
    EXPECT_FALSE(fileExists("input.writing"));
    EXPECT_TRUE(contains(log(), "Error writing file 'input': " + reason(EFBIG) + "\n")) << log();

    EXPECT_TRUE(writeThrough("input", 5000, 'b', whenComplete));
    EXPECT_EQ(readFile("input"), std::string(5000, 'b'));
    EXPECT_EQ(fs::status("input").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link stays a link; the file it names is replaced.
    fs::create_directory("elsewhere");
    writeFile("elsewhere/target", "old");
    fs::create_symlink("elsewhere/target", "linked");
    EXPECT_TRUE(writeThrough("linked", 3, 'n', whenComplete));
    EXPECT_TRUE(fs::is_symlink("linked"));
    EXPECT_EQ(readFile("elsewhere/target"), "nnn");

    // A name that is a directory cannot be replaced, as it cannot be opened.
    fs::create_directory("folder");
    OutputFile blocked("folder", "w", whenComplete);
    EXPECT_FALSE(blocked);
    EXPECT_EQ(blocked.openError(), EISDIR);
    EXPECT_TRUE(fs::is_directory("folder"));
}

TEST_F(OutputFiles, ReadOnlyInputIsNotReplaced) {
    writeFile("protected", "kept");
    ASSERT_EQ(chmod("protected", 0444), 0);
    if (access("protected", W_OK) == 0) GTEST_SKIP() << "this user writes into read-only files (root)";
    OutputFile out("protected", "w", OutputFile::Replace::WhenComplete);
    EXPECT_FALSE(out);
    EXPECT_EQ(out.openError(), EACCES);
    EXPECT_EQ(readFile("protected"), "kept");
}

// The log on a full disk: the run goes on, the failure is said on stderr
// once, and a fatal message the log cannot take (a log past a file-size
// limit) goes to stderr too.
TEST_F(OutputFiles, LogThatCannotBeWrittenSpeaksOnStderr) {
    fs::create_symlink("/dev/full", "ravavu");
    const std::string line = "Error writing file 'ravavu': " + reason(ENOSPC) + "\n";
    testing::internal::CaptureStderr();
    logPrintf("first line\n");
    { LogScope log; log.printf("second line\n"); }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, line);
    EXPECT_TRUE(fileWriteFailed());

    // A failure of another file is said on stderr in the log's place.
    testing::internal::CaptureStderr();
    reportWriteFailure("result.end", ENOSPC);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error writing file 'result.end': " + reason(ENOSPC) + "\n");

    // (Death tests read the folder first: /dev/full would never end.)
    fs::remove("ravavu");
    writeFile("ravavu", std::string(3000, '.'));
    EXPECT_EXIT(
        {
            FileSizeLimit limit(1000);
            fatalLog(-5, "Error in control file: the reason\n");
        },
        testing::ExitedWithCode(exitStatus(-5)), "Error in control file: the reason");
}

}  // namespace output_file_test
}  // namespace
