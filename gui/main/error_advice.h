// What an error the log names means for the engineer, and what to change,
// where the log itself gives no advice: the explanations of the user guide
// (docs/running-a-case.md, "When a run stops on an error") for a diagonal
// out of range and a case folder that cannot be written, shown in the error
// boxes under the log's own lines. A divergence and a continuity stop have
// their advice in the log, which the boxes show: one text for the windows
// and the batch program.
#pragma once

#include <string>

// The advice for the first line of text the guide explains, empty when it
// explains none: the cause in a user's terms and the remedy, worded for the
// case in memory (the relaxation its K 3 gives, whether its surface moves). context is the
// log's last lines (may be empty), from which a detail the message leaves
// out is taken: the grid column of the cell whose diagonal is out of range.
std::string errorAdvice(const std::string& text, const std::string& context = std::string());
