// The record of a drawing as ink-script text (a .ink file, or the text chunk
// of a saved PNG), and back.
//
//   QByteArray text = RecordToScript(record);          // "attach 800 600\n..."
//   ParsedRecord parsed;
//   if (ParseRecordScript(text, "a.ink", &parsed, &error))
//       record.Load(&dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
#pragma once

class QIODevice;

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

#include "document/InkRecord.h"

// The PNG text key the record is kept under.
inline constexpr char kRecordPngKey[] = "InkoraRecord";

struct ParsedRecord {
    std::vector<RecordOp> ops;
    std::vector<bool> hidden;
    std::vector<RecordPicture> pictures;
    RecordNotices notices;     // what the clears of ops name
    RecordHistory history;     // the steps of Undo and Redo, when the file says them
};

// A picture for the record from encoded bytes (PNG and the rest Qt reads);
// false when they do not decode or the picture is beyond the limits.
bool DecodeRecordPicture(const QByteArray& encoded, RecordPicture* picture);
// A picture laid on as ink (an image unit): its coverage kept beside its
// pixels, and encoded with it.
bool DecodeInkPicture(const QByteArray& encoded, RecordPicture* picture);
bool InkPictureFromImage(const QImage& image, RecordPicture* picture);
// A picture for the record from pixels (encoded as PNG for saving).
bool RecordPictureFromImage(const QImage& image, RecordPicture* picture);

QByteArray RecordToScript(const CInkRecord& record);
// The script a line at a time, as RecordToScript writes it: lets a copy of
// the operations be written out on another thread (the recovery file).
class CScriptLines {
public:
    // One operation as a line (with its newline), after a notice line when it
    // is a clear drawing another notice than the clears before it: hidden
    // gives it the 'hide' prefix; picture, for a picture operation, the
    // picture's encoded bytes; notices, the record's.
    void Append(QByteArray& text, const RecordOp& op, bool hidden, const std::vector<uint8_t>* picture,
                const RecordNotices& notices);

private:
    uint32_t m_nNotice = 0;   // what a clear draws at this point of the text
};
// The timing lines of a script as RecordToScript writes them: before
// operation op, the pause points there and its time (Append for every
// operation in order, then once with the count of operations).
class CTimingLines {
public:
    CTimingLines(const CRecordTimes& times, const std::vector<uint32_t>& pauses) : m_times(times), m_pauses(pauses) {}
    void Append(QByteArray& text, size_t op);
    // From the start again (the text is written anew).
    void Restart() { m_nMark = m_nPause = 0; }
    size_t PausesWritten() const { return m_nPause; }

private:
    const CRecordTimes& m_times;
    const std::vector<uint32_t>& m_pauses;
    size_t m_nMark = 0, m_nPause = 0;
};
// The lines that end the script: the history, when the operations alone do
// not say it (empty otherwise).
QByteArray HistoryText(const CInkRecord& record);
// Reads a drawing's script. It must start with one attach of a size within
// the limits, use only commands a drawing holds (no background files), and
// stay within the limits of bytes, operations and contacts. On a fault:
// false with *error = "NAME:LINE: what is wrong". firstLine: the number of
// the text's first line in its file (a page of a drawing of several).
bool ParseRecordScript(const QByteArray& text, const QString& name, ParsedRecord* out, QString* error,
                       int firstLine = 1);

// The record's text packed for a PNG text chunk (compressed, base64) and back.
QByteArray PackRecord(const QByteArray& script);
bool UnpackRecord(const QByteArray& packed, QByteArray* script);

// The packed record kept in a PNG file: true and *packed when the file is a
// PNG with one (unpack and check it before use); false otherwise.
bool ReadRecordFromPng(const QString& path, QByteArray* packed);
// True when the device (not consumed) starts with the PNG signature.
bool PeekPngSignature(QIODevice& device);
// The same for a PNG already read into memory, or open on a device.
bool ReadRecordFromPngBytes(const QByteArray& bytes, QByteArray* packed);
bool ReadRecordFromPngDevice(QIODevice& device, QByteArray* packed);
// A drawing for a tool to work on: the text of an .ink file, or the record a
// PNG carries, read from path ("-": standard input) within the record's
// limit. False with *why ("cannot read the drawing: ...", "a PNG without an
// Inkora drawing in it", "the drawing kept in this PNG is damaged").
bool ReadDrawingText(const QString& path, QByteArray* text, QString* why);
// Writes picture as a PNG carrying script, through a temporary file that
// replaces path only when complete.
bool WriteDrawingPng(const QString& path, const QImage& picture, const QByteArray& script, QString* reason);
// Writes a drawing's script as an .ink file, the same way.
bool WriteDrawingScript(const QString& path, const QByteArray& script, QString* reason);
