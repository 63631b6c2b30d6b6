// A drawing's text without its timing lines ("time", "pause"): the
// operations alone, for comparing what two ways of drawing sent to the
// record whatever the clock said meanwhile.
#pragma once

#include <QByteArray>
#include <QList>

inline QByteArray WithoutTimingLines(const QByteArray& text)
{
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith("time ") || line == "pause")
            continue;
        out += line;
        if (i + 1 < lines.size())
            out += '\n';
    }
    return out;
}
