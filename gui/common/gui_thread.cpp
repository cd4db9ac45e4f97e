/*
 * Holds one thread id in an atomic; until a thread is marked, isGuiThread answers false
 * everywhere.
 */
#include "gui/common/gui_thread.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<std::thread::id> guiThread{};
}

void markGuiThread() { guiThread.store(std::this_thread::get_id()); }

bool isGuiThread() { return guiThread.load() == std::this_thread::get_id(); }
