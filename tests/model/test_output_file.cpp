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
#include <iterator>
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

    // A link is replaced by the new file; the file it names stays as it was.
    fs::create_directory("elsewhere");
    writeFile("elsewhere/target", "old");
    fs::create_symlink("elsewhere/target", "linked");
    EXPECT_TRUE(writeThrough("linked", 3, 'n', whenComplete));
    EXPECT_FALSE(fs::is_symlink("linked"));
    EXPECT_EQ(readFile("linked"), "nnn");
    EXPECT_EQ(readFile("elsewhere/target"), "old");

    // A name that is a directory cannot be replaced, as it cannot be opened.
    fs::create_directory("folder");
    OutputFile blocked("folder", "w", whenComplete);
    EXPECT_FALSE(blocked);
    EXPECT_EQ(blocked.openError(), EISDIR);
    EXPECT_TRUE(fs::is_directory("folder"));
}

// A case made of links to another case's files writes its own outputs: a
// name that is a link, or a file with another name too, gets a new file of
// the folder's own, whichever way the output is written, and what it stood
// for is left as it was (a file, a file to come, a folder). An appended output
// continues a copy of what it stood for. A link to what keeps nothing
// (/dev/null) is written through.
TEST_F(OutputFiles, NeverWritesThroughALinkOrASecondName) {
    enum class Way { Write, Append, Replace, Log };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"written", Way::Write}, {"appended", Way::Append}, {"replaced when whole", Way::Replace},
                {"the log", Way::Log}};
    enum class Stands { SymbolicLink, LinkToNothing, LinkToFolder, HardLink, LinkToNull };
    const struct {
        const char* name;
        Stands stands;
    } names[] = {{"symbolic link to a file of another folder", Stands::SymbolicLink},
                 {"symbolic link to a file not yet there", Stands::LinkToNothing},
                 {"symbolic link to another folder", Stands::LinkToFolder},
                 {"hard link to a file of another folder", Stands::HardLink},
                 {"symbolic link to /dev/null", Stands::LinkToNull}};
    const std::string old = "the master's text\n";
    for (const auto& w : ways) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(w.name) + ", " + n.name);
            for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
            clearWriteFailures();
            fs::create_directory("master");
            writeFile("master/file", old);
            // A master kept read-only: the new file is the folder's own, and writable.
            ASSERT_EQ(chmod("master/file", 0444), 0);
            const std::string name = w.way == Way::Log ? LogFileName : "output";
            switch (n.stands) {
            case Stands::SymbolicLink: fs::create_symlink("master/file", name); break;
            case Stands::LinkToNothing: fs::create_symlink("master/later", name); break;
            case Stands::LinkToFolder: fs::create_directory_symlink("master", name); break;
            case Stands::HardLink: fs::create_hard_link("master/file", name); break;
            case Stands::LinkToNull: fs::create_symlink("/dev/null", name); break;
            }
            const std::string text = "this run's text\n";
            switch (w.way) {
            case Way::Write:
            case Way::Append:
            case Way::Replace: {
                OutputFile out(name, w.way == Way::Append ? "a" : "w",
                               w.way == Way::Replace ? OutputFile::Replace::WhenComplete
                                                     : OutputFile::Replace::InPlace);
                ASSERT_TRUE(out) << std::strerror(out.openError());
                std::fputs(text.c_str(), out.get());
                EXPECT_TRUE(out.close());
                break;
            }
            case Way::Log: logPrintf("%s", text.c_str()); break;
            }
            EXPECT_FALSE(fileWriteFailed());
            EXPECT_EQ(readFile("master/file"), old);
            EXPECT_EQ(fs::hard_link_count("master/file"), 1u);
            EXPECT_FALSE(fs::exists("master/later"));
            EXPECT_EQ(std::distance(fs::directory_iterator("master"), fs::directory_iterator()), 1);
            if (n.stands == Stands::LinkToNull) {
                EXPECT_TRUE(fs::is_symlink(name));
                continue;
            }
            const fs::file_status st = fs::symlink_status(name);
            ASSERT_TRUE(fs::is_regular_file(st));
            EXPECT_EQ(fs::hard_link_count(name), 1u);
            EXPECT_NE(st.permissions() & fs::perms::owner_write, fs::perms::none);
            const bool continues = (w.way == Way::Append || w.way == Way::Log) &&
                                   (n.stands == Stands::SymbolicLink || n.stands == Stands::HardLink);
            EXPECT_EQ(readFile(name), (continues ? old : "") + text);
            EXPECT_FALSE(fileExists(name + ".writing"));
        }
    }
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
