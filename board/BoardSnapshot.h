// A board's picture so far, compact: the entries of the stream up to one id,
// as text, zlib-compressed. Written at quiet moments in place of the entries
// it covers, so joining reads the snapshot and the short tail after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/BoardEntry.h"

// Largest snapshot accepted, compressed and unpacked: a board past this
// cannot be joined (it is refused with a reason, not read into memory).
constexpr size_t kMaxSnapshotBytes = 64u << 20;
constexpr size_t kMaxSnapshotTextBytes = 512u << 20;

std::string EncodeBoardSnapshot(const std::vector<StreamEntry>& entries);
// Checks every entry as the stream's own are checked; one bad entry refuses
// the whole snapshot.
bool DecodeBoardSnapshot(std::string_view data, std::vector<StreamEntry>* entries, std::string* error);
