/*
 * Turns a list of stream entries into one compressed text and back. The text is a header line,
 * then for each entry a heading line followed by exactly as many bytes of operation lines as the
 * heading says. The decoder holds sizes, headings, id order and each entry's fields to their
 * rules, builds the list aside and hands it over only when the whole text has passed.
 */
#include "board/BoardSnapshot.h"

#include <QByteArray>

namespace {

constexpr std::string_view kHeader = "inkora-board-snapshot 1\n";

// Cuts the next line off the front of the text, without its newline; a last line without one
// counts too. False only once nothing is left, so an empty line still gives true.
bool NextLine(std::string_view& text, std::string_view* line)
{
    if (text.empty())
        return false;
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        *line = text;
        text = {};
    } else {
        *line = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    // A heading has five words; reading up to eight is enough for the caller to see that there are
    // too many, without splitting a long line to its end.
    while (i < line.size() && words.size() < 8) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

} // namespace

std::string EncodeBoardSnapshot(const std::vector<StreamEntry>& entries)
{
    // entry ID CLIENT SEQ BYTES, then BYTES of operation lines.
    std::string text(kHeader);
    for (const StreamEntry& stored : entries) {
        const std::string ops = FormatBoardOps(stored.entry.ops);
        // The byte count lets the decoder cut the operations out without looking at their lines.
        text += "entry " + stored.id + " " + stored.entry.client + " " + std::to_string(stored.entry.seq) + " "
            + std::to_string(ops.size()) + "\n";
        text += ops;
    }
    // fromRawData only points at the text, which has to outlive the call.
    const QByteArray packed = qCompress(QByteArray::fromRawData(text.data(), qsizetype(text.size())), 6);
    return std::string(packed.constData(), size_t(packed.size()));
}

bool DecodeBoardSnapshot(std::string_view data, std::vector<StreamEntry>* entries, std::string* error)
{
    if (data.size() > kMaxSnapshotBytes) {
        *error = "snapshot of " + std::to_string(data.size()) + " bytes is too large";
        return false;
    }
    if (data.size() < 4) {
        *error = "snapshot is truncated";
        return false;
    }
    // qCompress puts the unpacked size first, big-endian.
    const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(data[i])); };
    // Bytes 0, 0, 1, 0 give 256. The declared size is checked before unpacking starts.
    const uint32_t unpackedSize = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    if (unpackedSize > kMaxSnapshotTextBytes) {
        *error = "snapshot would unpack to " + std::to_string(unpackedSize) + " bytes";
        return false;
    }
    const QByteArray unpacked = qUncompress(reinterpret_cast<const uchar*>(data.data()), qsizetype(data.size()));
    if (unpacked.isEmpty() || size_t(unpacked.size()) != unpackedSize) {
        *error = "snapshot is not valid compressed data";
        return false;
    }
    std::string_view text(unpacked.constData(), size_t(unpacked.size()));
    if (text.substr(0, kHeader.size()) != kHeader) {
        *error = "snapshot has no inkora-board-snapshot 1 header";
        return false;
    }
    text.remove_prefix(kHeader.size());
    std::vector<StreamEntry> decoded;
    StreamId previous;
    std::string_view line;
    while (NextLine(text, &line)) {
        const std::vector<std::string_view> words = Words(line);
        StreamEntry stored;
        StreamId id;
        if (words.size() != 5 || words[0] != "entry" || !ParseStreamId(words[1], &id)) {
            *error = "snapshot entry " + std::to_string(decoded.size() + 1) + ": bad heading";
            return false;
        }
        // Ids must rise strictly, so a duplicate is refused as well; the first entry has nothing
        // to be compared with.
        if (!decoded.empty() && !(previous < id)) {
            *error = "snapshot entry " + std::to_string(decoded.size() + 1) + ": ids out of order";
            return false;
        }
        const size_t bytesWordLimit = 10;
        size_t bytes = 0;
        // Digits only and at most ten of them, so a sign is refused: "42" goes 4, then 4 * 10 + 2
        // = 42.
        for (char c : words[4]) {
            if (c < '0' || c > '9' || words[4].size() > bytesWordLimit) {
                *error = "snapshot entry " + std::to_string(decoded.size() + 1) + ": bad length";
                return false;
            }
            bytes = bytes * 10 + size_t(c - '0');
        }
        // The heading line is already cut off, so what is left starts at this entry's operations.
        if (bytes > text.size()) {
            *error = "snapshot entry " + std::to_string(decoded.size() + 1) + ": truncated";
            return false;
        }
        const StreamFields fields{{"c", std::string(words[2])},
                                  {"s", std::string(words[3])},
                                  {"o", std::string(text.substr(0, bytes))}};
        text.remove_prefix(bytes);
        std::string reason;
        if (!DecodeBoardEntry(fields, &stored.entry, &reason)) {
            *error = "snapshot entry " + std::to_string(decoded.size() + 1) + ": " + reason;
            return false;
        }
        stored.id = std::string(words[1]);
        previous = id;
        decoded.push_back(std::move(stored));
    }
    *entries = std::move(decoded);
    return true;
}
