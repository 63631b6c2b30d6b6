// Where the board reports what it refused or lost (entries from other
// machines, connection faults). Standard error unless a sink is set; the sink
// may be called from the client's worker threads.
#pragma once

#include <functional>
#include <string>

using BoardLogSink = std::function<void(const std::string& line)>;

// Replaces the sink (an empty one restores standard error) and returns the
// previous one.
BoardLogSink SetBoardLogSink(BoardLogSink sink);
void BoardLog(const std::string& line);
