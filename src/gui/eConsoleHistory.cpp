/*
 * Keeps one process-wide, bounded queue of console lines behind a mutex that adding, copying out
 * and clearing each take.
 */
#include "gui/eConsoleHistory.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace GUI {

namespace {
const size_t kMaxLines = 1024;

struct eHistory
{
    std::mutex lock;
    std::deque<std::string> lines;
};

eHistory& History()
{
    static eHistory history;
    return history;
}
} // namespace

void ConsoleAddLine(const std::string& lineWithTags)
{
    eHistory& history = History();
    std::lock_guard<std::mutex> guard(history.lock);
    history.lines.push_back(lineWithTags);
    if (history.lines.size() > kMaxLines)
        history.lines.pop_front();
}

std::vector<std::string> ConsoleHistory()
{
    eHistory& history = History();
    std::lock_guard<std::mutex> guard(history.lock);
    // Copied under the lock, so the caller's list is unaffected by later appends.
    return std::vector<std::string>(history.lines.begin(), history.lines.end());
}

void ResetConsoleHistory()
{
    eHistory& history = History();
    std::lock_guard<std::mutex> guard(history.lock);
    history.lines.clear();
}

} // namespace GUI
