/*
 * Hands each line to the sink or to standard error; the sink runs while the mutex is held, so it
 * must not call back in here.
 */
#include "board/BoardLog.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_logMutex;
BoardLogSink g_sink;
} // namespace

BoardLogSink SetBoardLogSink(BoardLogSink sink)
{
    std::lock_guard lock(g_logMutex);
    BoardLogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

void BoardLog(const std::string& line)
{
    std::lock_guard lock(g_logMutex);
    if (g_sink)
        g_sink(line);
    else
        std::fprintf(stderr, "inkora board: %s\n", line.c_str());
}
