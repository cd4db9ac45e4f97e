// The thread that runs the toolkit's event loop.
//
// It is never a computation thread: pause points do not wait in it (core code
// that a command runs there must not block the event loop for ever).
#pragma once

// Records the calling thread as the GUI thread.
void markGuiThread();
bool isGuiThread();
