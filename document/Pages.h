// The pages of a document: an ordered list of drawings, each with its own
// record and history. The page in view is the drawing the window shows (the
// view's CDrawing); turning to another page trades drawings with it in one
// step (CDrawing::TakeOver), so the window's drawing object, its listeners and
// its context stay the same.
//
//   CPages pages(view.m_drawing);
//   pages.Insert();          // a page after the shown one, of its size and paper, shown
//   pages.Show(0);           // back to the first: its pixels are still at hand
//   pages.Count();           // 2
//   pages.Undo();            // the newest step: the shown page's, or the insert
//
// Memory: a page out of view keeps its record as the text a file keeps it
// (document/RecordText.h); at most kLivePages pages besides the shown one also
// keep their canvas and history (so turning back to them replays nothing),
// and only while those live pages hold at most kLiveBytes in all (surface,
// background layer and pixel copies). Turning to a page that kept only its
// text replays it; after a turn, the next page the same way is replayed
// ahead on a thread of its own (one at a time, counted among the live pages),
// so that leafing through a document finds each page ready.
//
// Inserting, deleting and moving pages are steps of the document: Undo takes
// back the newest of them when nothing on any page changed since, or when
// the shown page has nothing left to undo; otherwise Undo is the shown page's.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/Drawing.h"
#include "document/PdfSource.h"
#include "document/RecordText.h"

class CPages : private CDrawingListener {
public:
    static constexpr size_t kLivePages = 3;
    static constexpr size_t kLiveBytes = size_t(192) << 20;
    // Pages a document may have (a file or a PDF asking for more is refused).
    static constexpr size_t kMaxPages = 10'000;

    explicit CPages(CDrawing& shown);
    ~CPages() override;
    CPages(const CPages&) = delete;
    CPages& operator=(const CPages&) = delete;

    size_t Count() const { return m_pages.size(); }
    // The page in view, from 0.
    size_t Current() const { return m_nCurrent; }

    // Counts every change of any page and of the list (inserting, deleting,
    // moving pages and their undo); turning pages does not count. A document
    // compares it with the revision it last saved.
    uint64_t Revision() const { return m_nRevision; }

    // The shown drawing alone is the document (a new drawing, an opened file
    // of one page, a shared board): every other page and page step goes.
    void Reset();
    // A file of several pages opened: the shown drawing is page current of
    // it; pages holds every page's text (the shown one's is not used).
    // pdf: the PDF the pages' backgrounds come from ('pdfpage' lines), if any.
    void Adopt(std::vector<QByteArray> pages, size_t current, std::shared_ptr<const CPdfSource> pdf = nullptr);
    const CPdfSource* Pdf() const { return m_pdf.get(); }
    const std::shared_ptr<const CPdfSource>& PdfShared() const { return m_pdf; }

    // Turns to page index (the shown drawing takes its place); false when
    // there is no such page. Not while a contact is drawing.
    bool Show(size_t index);
    // A new page after the shown one, of its size and background colour,
    // whose clears draw the shown page's notice; shown. False at kMaxPages.
    bool Insert();
    // Deletes the shown page (never the last one left); the next page is
    // shown, or the previous when it was the last.
    bool Delete();
    // Moves the shown page to index (it stays shown).
    bool Move(size_t to);

    // Undo and redo across the shown page's history and the page steps.
    // The page steps are taken when these say so, the shown page's otherwise.
    bool UndoTakesPageStep() const;
    bool RedoTakesPageStep() const;
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();

    // The text of page index as a drawing file keeps it.
    QByteArray PageScript(size_t index) const;
    // The whole document as a drawing file keeps it: a drawing of one page
    // is its page's text as it always was; of several, each page's text
    // after a 'page' line.
    QByteArray Script() const;
    // Shows pages first to last (indices, within the pages) to visit one at
    // a time, in order: the shown and live pages' own canvases, the others
    // replayed for the visit and dropped after it.
    void ForEachPage(size_t first, size_t last, const std::function<void(size_t, const CInkCanvas&)>& visit) const;
    // Bytes the live pages out of view hold (surface, layer, copies).
    size_t LiveBytes() const;
    // Whether page index keeps its canvas (the shown one always does).
    bool IsLive(size_t index) const;
    // Counts the times another drawing came into view.
    uint64_t Turns() const { return m_nTurns; }
    // Tests and benches: waits until the page replayed ahead, if any, is
    // ready; whether one was.
    bool WaitForPageAhead();

    // For those who follow the document from outside (its recovery file):
    // a page's identity, which stays with the page through turns, moves and
    // the undo of its deletion and is never given to another page; the
    // page's record while it keeps one (the shown page and the live ones),
    // null otherwise; its text while it keeps only that; and a stamp of its
    // last change (pages change only while shown).
    uint64_t PageId(size_t index) const;
    uint64_t PageChanged(size_t index) const;
    const CInkRecord* PageRecord(size_t index) const;
    const CInkCanvas* PageCanvas(size_t index) const;
    QByteArray KeptText(size_t index) const;

private:
    struct LiveDrawing;
    struct Page;
    struct Step;
    std::unique_ptr<Page> NewPage();
    std::unique_ptr<LiveDrawing> MakeLive() const;
    // A live drawing of the text: replayed (texts here were written by us or
    // checked when the file was opened).
    std::unique_ptr<LiveDrawing> Replay(const QByteArray& text) const;
    // The same into a drawing made (and tuned) beforehand, on any thread.
    static void Load(LiveDrawing& live, const QByteArray& text, const CPdfSource* pdf, int width, int height);
    // The page after (or before) index, replayed ahead; the page ahead taken
    // for page (null when it is not that page's); dropped.
    struct Ahead;
    void ReplayAhead(size_t index);
    std::unique_ptr<LiveDrawing> TakeAhead(const Page* page);
    void DropAhead();
    // Puts page index in view; the page shown before keeps its canvas.
    void Turn(size_t index);
    // Live pages beyond the budget keep only their text, oldest first (a
    // page replayed ahead takes one place).
    void Trim();
    std::unique_ptr<Page> TakePage(size_t index);
    void PutPage(size_t index, std::unique_ptr<Page> page);
    void DoStep(Step& step, bool undo);
    // Undoes or redoes the newest step of from, which then joins to.
    void TakeStep(std::vector<std::unique_ptr<Step>>& from, std::vector<std::unique_ptr<Step>>& to, bool undo);
    // A page step just done: Undo's newest, and nothing left to redo.
    void Done(std::unique_ptr<Step> step);
    void Changed();

    void OnRevision(uint64_t, ChangeOrigin origin) override;

    CDrawing& m_shown;
    std::vector<std::unique_ptr<Page>> m_pages;
    size_t m_nCurrent = 0;
    uint64_t m_nRevision = 0;
    // A clock of changes: each page's last change and each page step are
    // stamped with it, so Undo knows which came last.
    uint64_t m_nClock = 0;
    uint64_t m_nLastDrawingChange = 0;   // any page's
    std::vector<std::unique_ptr<Step>> m_done, m_undone;
    bool m_bTurning = false;
    uint64_t m_nTurns = 0;
    std::shared_ptr<const CPdfSource> m_pdf;
    uint64_t m_nNextId = 1;
    std::unique_ptr<Ahead> m_ahead;
};

// A drawing file's pages: the text of each page and the line its text starts
// on. A file without 'page' lines is one page, the whole text. A damaged page
// list (a 'page' line after a drawing began, nothing but comments in a page,
// more than kMaxPages) gives false with *error = "NAME:LINE: what is wrong".
struct PageTexts {
    std::vector<QByteArray> texts;
    std::vector<int> firstLines;
    QByteArray pdf;        // the 'pdf' line's bytes, before the first page
    int pdfLine = 0;
};
bool SplitPages(const QByteArray& text, const QString& name, PageTexts* pages, QString* error);
// Every page checked as a drawing (ParseRecordScript); the parsed record of
// page parsedPage (the first, unless said) in *parsed. Operations, bytes and
// contacts count over all pages against the record's limits.
// The PDF the file carries is opened into *pdf (when asked for), each page's
// 'pdfpage' lines checked against it, and that page's pictures rendered.
bool ParsePages(const QByteArray& text, const QString& name, PageTexts* pages, ParsedRecord* parsed, QString* error,
                std::shared_ptr<const CPdfSource>* pdf = nullptr, size_t parsedPage = 0);
// The pages of a PDF as a document's pages: each on a white canvas as wide
// as viewWidth (PdfPageCanvasSize) whose background is that page.
std::vector<QByteArray> PdfPageTexts(const CPdfSource& pdf, int viewWidth);
