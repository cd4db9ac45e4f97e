// In-process window tests: the toolkit runs under the test's own application
// (no main window); tests build windows and inject events.
#pragma once

#include <gtest/gtest.h>

#include <functional>

// Dispatches pending toolkit events until done() holds (at most about 5 s);
// for what only the X server can do (mapping, focus, geometry).
bool pumpUntil(const std::function<bool()>& done);

// Dispatches what is pending now and deletes windows scheduled for deletion.
void pumpOnce();
