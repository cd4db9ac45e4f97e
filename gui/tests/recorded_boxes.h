// Message boxes answered at once while an object of this class lives, their
// captions and texts kept: a window test that makes a dialog refuse a value
// must not wait on a modal box.
#pragma once

#include "gui/common/dialogs.h"

#include <wx/defs.h>

#include <string>
#include <vector>

class RecordedBoxes : public DialogService {
public:
    RecordedBoxes() { setDialogService(this); }
    ~RecordedBoxes() override { setDialogService(nullptr); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    int messageBox(const wxString& message, const wxString& caption, long, wxWindow*) override {
        texts.push_back(message.utf8_str().data());
        captions.push_back(caption.utf8_str().data());
        return wxOK;
    }
    std::vector<std::string> texts, captions;
};
