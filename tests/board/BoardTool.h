// Runs the built inkora-board, the board member without a window, as a
// process: to its end (--once, faults) or in the background (signals, quiet
// and rolling pictures).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>

#include "document/Drawing.h"
#include "document/RecordText.h"
#include "engine/InkCanvas.h"
#include "platform/SurfaceImage.h"

namespace boardtest {

struct BoardToolRun {
    int exitCode = -1;
    bool crashed = false;   // ended by a signal
    QByteArray out;
    QByteArray err;
};

inline QString BoardToolPath()
{
    return QStringLiteral(INKORA_BOARD_PATH);
}

inline BoardToolRun RunBoardTool(const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(BoardToolPath(), arguments);
    BoardToolRun run;
    if (!process.waitForStarted(timeoutMs))
        return run;
    process.waitForFinished(timeoutMs);
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline QString BoardUrl(int port, const QString& name = QStringLiteral("lesson"), const QString& credentials = {})
{
    return QStringLiteral("redis://") + credentials + QStringLiteral("127.0.0.1:") + QString::number(port)
        + QLatin1Char('/') + name;
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A canvas's surface as a picture file holds it.
inline QImage SurfacePicture(const CInkCanvas& canvas)
{
    return SurfaceImage(canvas.m_hBitmap).convertToFormat(QImage::Format_RGB888);
}

// A drawing's script drawn again on a canvas of its own; a null picture when
// it does not parse.
inline QImage ReopenedPicture(const QByteArray& script)
{
    ParsedRecord parsed;
    QString error;
    if (!ParseRecordScript(script, QStringLiteral("board.ink"), &parsed, &error))
        return QImage();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CDrawing drawing;
    drawing.Load(&dc, parsed.ops, parsed.hidden, parsed.pictures, ChangeOrigin::Open, parsed.notices, parsed.history);
    return SurfacePicture(drawing.Canvas());
}

// A file's picture, decoded as any reader would.
inline QImage FilePicture(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB888);
}

// Waits until the file holds something other than `before` (polling, at most
// timeoutMs); its bytes, or empty.
inline QByteArray WaitForNewContent(const QString& path, const QByteArray& before, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const QByteArray now = ReadBytes(path);
        if (!now.isEmpty() && now != before)
            return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return QByteArray();
}

} // namespace boardtest
