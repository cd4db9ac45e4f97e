// A case file opened for reading, closed when its reader is left in any way.
//
// A reader that meets a damaged file ends with a fatal error. In the windows
// (and in the fuzz targets) that end unwinds the command instead of the
// process: a file the reader held open as a bare FILE* would stay open for
// good, one descriptor more for every failed read, until none is left.
#pragma once

#include <cstdio>
#include <memory>

struct InputFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, InputFileCloser>;

// fopen; an empty InputFile when the file cannot be opened.
inline InputFile openInputFile(const char* name, const char* mode = "r") { return InputFile(std::fopen(name, mode)); }

#include <string>

// Why the case file name could not be read, for a user looking at the case
// folder: it is missing, or it is there but cannot be opened (the system's
// reason); the files beside it that a writer of this program leaves under a
// related name ("unstruc.dry" of a grid with dry columns, "result.end" of a
// run's end) are named with what to do to read them. Starts with "there is no
// file 'name' in the case folder" or "'name' cannot be opened: ...".
std::string whyNotRead(const std::string& name);

// A case file the user writes (control, koosurf, geodata, timei, ...), opened
// for reading as its readers expect it, whatever editor saved it:
// - a name that is a folder is not a file (fopen opens it and every read
//   fails, so the case ran as if the file were empty): kind Folder;
// - a byte-order mark at its start (a spreadsheet's "CSV UTF-8" export) is
//   passed over: the file stands after it;
// - line ends CR LF and LF read as they are; a file whose lines end in a bare
//   CR (an old Mac editor) is read from a copy with LF in their place, so that
//   its lines are lines (read as one, it lost every record but the first).
// Missing: an empty InputFile.
enum class CaseFileKind { File, Missing, Folder };
InputFile openCaseFile(const char* name, CaseFileKind& kind);
// The same, a folder refused with the reader's code: "Error: 'koosurf' in the
// case folder is a folder, not a file ...".
InputFile openCaseFile(const char* name, int refusalCode);
