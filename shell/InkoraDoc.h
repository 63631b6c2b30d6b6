// The document: the file behind the drawing. It holds no picture of its own;
// the picture lives in the view's canvas, which the document reaches through
// CCanvasAccess to write it to a file or to fill it from one.
//
//   CInkoraDoc doc;
//   doc.SetCanvasAccess(&access);      // the frame connects the view
//   doc.OnNewDocument();               // title "无标题", not modified
//   doc.SetModifiedFlag();             // a stroke was drawn
//   doc.SaveModified();                // asks whether to save; false: cancelled
//   doc.DoSave("drawing");             // writes drawing.png, title "drawing.png"
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>
#include <QString>

#include "document/Drawing.h"
#include "document/PdfSource.h"
#include "document/RecordText.h"
#include "shell/Commands.h"

// What the document needs of the view that shows the canvas. The frame
// connects the real view; tests may connect a stand-in.
class CCanvasAccess {
public:
    virtual ~CCanvasAccess() = default;
    // A copy of the canvas's pixels (null when the canvas has no surface).
    virtual QImage GetCanvasPicture() const = 0;
    // The view's initial update: the canvas rebound to the view's size,
    // cleared, with the start-up pen settings.
    virtual void ResetCanvas() = 0;
    // Draws a picture at the canvas's top-left at its own size, first making
    // the canvas large enough to hold all of it, and repaints. False when the
    // canvas cannot be that large.
    virtual bool PutPicture(const QImage& picture) = 0;
    // The drawing's record as ink-script text (empty when there is none).
    virtual QByteArray GetRecordScript() const { return QByteArray(); }
    // Replaces the drawing with a record read from a file.
    virtual void LoadRecord(const ParsedRecord&) {}
    // Opening beside the drawing (on another thread, while the window goes
    // on): the window's drawing, which one opened is tuned like (null: the
    // record is given to LoadRecord instead), and putting a drawing so
    // opened in its place.
    virtual const CDrawing* Drawing() const { return nullptr; }
    virtual void TakeDrawing(CDrawing&) {}
    // The drawing's revision (CDrawing::Revision): a document whose drawing
    // is at another revision than when it was saved or opened has changes.
    virtual uint64_t Revision() const { return 0; }
    // The document's pages: all of them as a drawing file keeps them (a
    // drawing of one page is its record's text), how many, the one shown,
    // and the other pages of a file of several put beside the shown one.
    virtual QByteArray GetDocumentScript() const { return GetRecordScript(); }
    virtual size_t PageCount() const { return 1; }
    virtual size_t CurrentPage() const { return 0; }
    virtual void AdoptPages(std::vector<QByteArray>, size_t, std::shared_ptr<const CPdfSource>) {}
};

class CInkoraDoc : public CCmdTarget {
public:
    CInkoraDoc();

    void SetCanvasAccess(CCanvasAccess* access) { m_pCanvas = access; }

    // A new, untitled document (the canvas is left to the view).
    BOOL OnNewDocument();
    // Reads the picture file path into the canvas: an empty file gives a freshly
    // reset canvas, a picture is drawn whole at the top-left of one (the canvas
    // as large as the picture, at least the view). Anything else is reported
    // to the user and changes nothing. Does not touch title or path.
    BOOL OnOpenDocument(const QString& path);
    // Writes the canvas to path as a picture (format by the name's extension,
    // PNG unless it says BMP or JPEG), replacing the file only once the new
    // one is complete. Failures are reported to the user.
    BOOL OnSaveDocument(const QString& path);

    // Save: to the document's file, or through Save As when it has none.
    BOOL DoFileSave();
    // Saves to path; an empty path asks for a name first (a flat picture
    // name asked for there is an export, confirmed first). Saving over the
    // picture the drawing began on is confirmed first. bReplace: the
    // document takes the new name. suggested: the name Save As proposes
    // (SuggestedSaveName when empty). A PNG of a document of several pages
    // is asked about first: the shown page alone, or every page as .ink.
    BOOL DoSave(const QString& path, BOOL bReplace = TRUE, const QString& suggested = QString());
    // Writes the canvas as a flat picture (PNG, BMP or JPEG by the name),
    // without its record; the document keeps its name and modified state.
    BOOL ExportPicture(const QString& path);
    // True when the last OnOpenDocument opened a plain picture (no record):
    // the caller makes it the untitled drawing's source picture.
    BOOL OpenedPicture() const { return m_bOpenedPicture; }
    // True when the last OnOpenDocument was cancelled by the user while the
    // drawing was being read: nothing changed, and the file is still good.
    BOOL OpenCancelled() const { return m_bOpenCancelled; }
    // The document is an untitled drawing begun on the picture at path:
    // titled after it, and Save proposes NAME.png beside it.
    void SetSourcePicture(const QString& path);
    const QString& GetSourcePicture() const { return m_strSourcePicture; }
    // The name Save As proposes.
    QString SuggestedSaveName() const;
    // Before the drawing is replaced or the program ends: asks whether to save
    // a modified document. FALSE when the user cancels or the save fails.
    BOOL SaveModified();

    // Modified: marked so, or the drawing moved on from the revision it had
    // when it was last saved, opened or started.
    BOOL IsModified() const;
    void SetModifiedFlag(BOOL bModified = TRUE);
    // The drawing's revision moved; startedOver: as the start of a new or
    // opened document, not a change to save.
    void DrawingChanged(bool startedOver);
    const QString& GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title);
    const QString& GetPathName() const { return m_strPathName; }
    // Takes path as the document's file: title becomes its file name, and it
    // joins the recent-file list when bAddToMRU.
    void SetPathName(const QString& path, BOOL bAddToMRU = TRUE);

    // Told whenever the title or the modified state changes (the frame's
    // caption follows them).
    std::function<void()> m_onChanged;

protected:
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(QString()); }
    void OnFileExport();

private:
    void NotifyChanged();
    // Whether target may be written: asks first when it is the picture the
    // drawing began on, or (flat: an export) the drawing's own file.
    bool MayWriteOver(const QString& target, bool flat) const;
    // Opens an .ink file or a PNG that carries a drawing's record; false when
    // the file is to be opened as a picture (m_bOpened tells how it went otherwise).
    bool OpenDrawing(const QString& path);
    BOOL m_bOpened = FALSE;
    BOOL m_bOpenCancelled = FALSE;
    BOOL m_bOpenedPicture = FALSE;
    QString m_strSourcePicture;

    QString m_strTitle;
    QString m_strPathName;
    BOOL m_bModified = FALSE;
    uint64_t m_nSavedRevision = 0;
    bool m_bShownModified = false;   // what the last NotifyChanged showed
    CCanvasAccess* m_pCanvas = nullptr;
};

// Reads a picture file for the document: an empty file gives a null picture
// and true; false (with a reason for the user) for a file that cannot be read,
// is not a picture, or is larger than a canvas can be.
bool ReadPictureFile(const QString& path, QImage* picture, QString* reason);
// Writes picture to path in the format its extension names (PNG by default),
// through a temporary file that replaces path only when complete.
bool WritePictureFile(const QString& path, const QImage& picture, QString* reason);
// Writes a drawing's ink script, replacing path only when complete.
bool WriteScriptFile(const QString& path, const QByteArray& script, QString* reason);
