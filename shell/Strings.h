// The string table: the program's texts by resource id, and the few texts of
// our own framework layer (untitled name, save question, file errors).
//
//   LoadString(AFX_IDS_IDLEMESSAGE);        // "就绪"
//   CommandPrompt p = GetCommandPrompt(ID_FILE_NEW);
//   p.status;                               // "创建新文档" (status bar)
//   p.tip;                                  // "新建" (tooltip; empty for the pen commands)
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "platform/WinTypes.h"

constexpr UINT AFX_IDS_APP_TITLE = 57344;
constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;

// The text of string id; empty when the table has no such string.
QString LoadString(UINT id);

// A command's prompt: the status-bar text and the tooltip after the line
// break (empty when the prompt has no second part).
struct CommandPrompt {
    QString status;
    QString tip;
};
CommandPrompt GetCommandPrompt(UINT id);

// One field of the document string IDR_MAINFRAME (window title, document
// name, new-file name, filter name, filter extension, file-type id, file-type
// name).
enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
QString GetDocString(DocStringIndex index);

// The notice the view's canvas draws when it is cleared, one UTF-8 text a
// line, in the program's language. Its source texts are the engine's own
// notice, which the engine draws when no other is given.
std::vector<std::string> NoticeLines();

// Texts of the framework layer.
namespace FrameworkText {
QString Untitled();                                   // name of a document never saved
QString AskToSave(const QString& title);              // the save-changes question
QString OpenFailed(const QString& path, const QString& reason);
QString SaveFailed(const QString& path, const QString& reason);
QString NotAPicture();                                // reason: neither empty nor a picture
QString PictureTooLarge(qint64 width, qint64 height);   // reason: beyond what a canvas can hold
QString FileUnreadable();                             // reason: missing or not readable
QString PictureDamaged();                             // reason: truncated or corrupt picture
QString PictureTooLarge();                            // reason: larger than a surface may be
QString NoCanvas();                                   // reason: the view has no canvas to save
QString OpenFileFilters();                            // file-dialog filters for Open
QString SaveFileFilters();                            // and for Save As
QString TitleOnBoard(const QString& title, const QString& board);   // the caption of a board window
QString ExportFileFilters();                          // and for Export Picture
QString ExportTitle();                                // the export dialog's title
QString AskToExport(const QString& name);             // a flat picture keeps no strokes: go on?
// A PDF that cannot be opened (damaged, encrypted, too many pages, ...).
QString PdfFailed(const QString& path, const QString& reason);
// A PNG holds one page: the shown one alone (Yes), every page as .ink (No)?
QString AskToSavePageAsPng(const QString& name, size_t page, size_t pages);
QString AskToReplacePicture(const QString& name);     // saving over the picture a drawing began from
QString AskToExportOverDrawing(const QString& name);  // an export over the drawing's own file
QString DrawingDamaged(const QString& path);          // a PNG's record cannot be used: opened as a picture
QString ScriptFailed(const QString& error);           // an .ink file cannot be read (FILE:LINE: what)
QString PrintFailed();                                // the printer cannot be started
QString Yes();
QString No();
QString Cancel();
QString Ok();
} // namespace FrameworkText
