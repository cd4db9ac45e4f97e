// Save result and Read result on one file for one case. The result writers
// and letter R use different names ("result.end" written, "result" read;
// raw results "resultb" both ways under F 48 15), so Read result after Save
// result read an older file and silently replaced the flow in memory. The
// main window reads back what its last Save result wrote, unless the file
// letter R reads is newer; the notice names the file read and its time.
// "Saved by Save result" only while the file is the one that save wrote: a
// run's end or a copy that writes the name again (the raw "resultb" is both
// names) makes it another file.
#pragma once

#include <string>
#include <vector>

// What Read result reads.
struct ResultChoice {
    std::string result;      // the result file
    std::string bedres;      // the bed-result file read before it ("" none)
    bool raw = false;        // F 48 15's form
    bool fromSave = false;   // the file the last Save result wrote
    std::string missing;     // the file is not there: why, and the way on
    std::string newer;       // a result file of a run's end newer than the one read, named
};

// Save result wrote these files (names in the case folder), in raw form or not.
void noteResultSaved(const std::vector<std::string>& written, bool raw);
// Forgets the last save (a new start of the program has none).
void forgetResultSaved();

// The file Read result reads now: the last save's when it is there and
// not older than the file letter R reads ("result", "result.mpi<p>", or
// "resultb" under F 48 15), else that file.
ResultChoice resultToRead();

// The time a file was last written, as "10:35:10" for today and
// "2024-06-04 10:35:10" otherwise; empty when the file is not there.
std::string fileTimeText(const std::string& name);

// The notice's tail for the file read: " (saved by Save result at 10:35:10)"
// or " (file of 10:31:02)", and the newer file when there is one.
std::string readResultTail(const ResultChoice& choice);
