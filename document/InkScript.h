// Ink scripts: text files of canvas operations, one per line, carried out on a
// canvas bound to an in-memory device context (the inkora-render tool).
//
//   attach 320 200          # W H
//   background paper.png    # relative to the script's folder
//   clear
//   pentype 3               # 2 pen, 3 brush, 4 highlighter, 5 water pen
//   width 9
//   color 0x00200080        # 0x00BBGGRR
//   down 10 10 0            # X Y ID
//   move 40 25 0
//   up 40 25 0
//   dot 5 5                 # X Y [ID]
//   line 5 50 80 50         # X1 Y1 X2 Y2 [ID]
//   edown 10 10 1           # area eraser: edown / emove / eup X Y ID
//   picture iVBORw0K...     # a PNG (base64) drawn at the top-left, part of the background
//   hide down 10 10 0       # runs for its effect on tips and windows, draws nothing
//   notice 5aW95...         # the notice later clears draw (base64 of its lines)
//   step 7                  # a drawing's history: carried out as nothing here
//
//   CInkScriptRunner runner(QDir::currentPath());
//   QString error;
//   if (!runner.Run(device, "demo.ink", &error)) ...   // "demo.ink:7: what is wrong"
//   QImage picture = runner.Picture();
//
// Integers are decimal with an optional sign or hexadecimal with a 0x prefix;
// colours and contact ids take 0 .. 4294967295, everything else a signed
// 32-bit value. A word may not contain blanks or '#', so neither may a path.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <cstdint>

#include "document/HeldClear.h"
#include "document/Operation.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"

class QIODevice;

// Parses one line of a script (ParseOpLine with the script's words).
bool ParseInkLine(QByteArrayView line, InkCommand* command, bool* hasCommand, QString* error);

// Line number given with faults that concern the script as a whole (it cannot
// be read, it never makes a surface, the picture cannot be written).
constexpr int kWholeScriptLine = 0;

// Distinct contact ids one script may use. Every new contact keeps a tip (a
// 10 KB mask) and a spline window for the rest of the run, so memory bounds
// them: 10000 hold about 105 MB. Time does not (a new contact sets up only
// its own tip and those drawn with since).
constexpr size_t kMaxContacts = 10000;

// Name used in messages for a script read from standard input.
inline constexpr char kStdinScriptName[] = "<stdin>";

class CInkScriptRunner {
public:
    // baseDir: the folder relative background paths start from.
    explicit CInkScriptRunner(const QString& baseDir);
    CInkScriptRunner(const CInkScriptRunner&) = delete;
    CInkScriptRunner& operator=(const CInkScriptRunner&) = delete;

    // Carries out one command; false with *error when it cannot.
    bool Execute(const InkCommand& command, int line, QString* error);
    // Reads the script line by line and carries out each command. Stops at the
    // first fault: false with *error = "NAME:LINE: what is wrong".
    bool Run(QIODevice& script, const QString& scriptName, QString* error);

    // The surface (a view, no copy); null before attach or when attach made
    // no surface.
    QImage Picture() const;
    bool IsAttached() const { return m_nAttachLine > 0; }
    int AttachLine() const { return m_nAttachLine; }
    CInkCanvas& Canvas() { return m_canvas; }

private:
    // Declared before the canvas: the canvas is bound to it and goes first.
    CDC m_dc;
    CInkCanvas m_canvas;
    CHeldClear m_heldClear;   // drawn before anything draws, and when Run ends
    QString m_baseDir;
    int m_nAttachLine = 0;   // line of the latest attach, 0 before any
    // The notice clears draw: the program's own (index 0) until a "notice".
    std::vector<std::vector<std::string>> m_notices{{}};
};

// Picture types by OUTPUT's extension: "png", "bmp", "ppm", or an empty string
// when the extension names none of them.
QString PictureTypeOf(const QString& outputPath);

// Writes the picture atomically (a temporary file in the output's folder,
// renamed over OUTPUT when complete). PPM is binary P6.
bool WritePicture(const QImage& picture, const QString& outputPath, QString* error);

// The whole tool: reads SCRIPT ("-": standard input), runs it and writes
// OUTPUT. On failure returns false with *error = "SCRIPT:LINE: what is wrong"
// and leaves OUTPUT as it was.
bool RenderInkScript(const QString& scriptPath, const QString& outputPath, QString* error);
