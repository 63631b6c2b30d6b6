/*
 * Keeps a document's pages, one of them drawn in the shared CDrawing m_shown and the others held
 * either as live drawings or as script text. Turning swaps drawings with m_shown, then Trim turns
 * the least recently seen live pages back into text and ReplayAhead readies a likely next page on
 * a thread. Inserting, deleting and moving pages are steps with their own undo lists, and one
 * clock, m_nClock, stamps both these steps and drawing changes so that Undo and Redo can tell
 * which came last. The free functions at the end split, check and build the text of drawings with
 * several pages.
 */
#include "document/Pages.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "document/InkScript.h"
#include "engine/Banner.h"
#include "engine/Paper.h"

struct CPages::LiveDrawing {
    CDC dc;   // made first: it outlives the surface selected into it
    CDrawing drawing;
    LiveDrawing() { dc.CreateCompatibleDC(nullptr); }
    // An estimate for Trim's budget: the pixels (stride times height), the saved restore buffer
    // and the history. A negative height counts as 0, since cast to size_t it would become a huge
    // number.
    size_t Bytes() const
    {
        const CInkCanvas& canvas = drawing.Canvas();
        return size_t(canvas.m_nStride) * size_t(std::max(canvas.m_nHeight, 0)) + canvas.m_restore.size()
               + drawing.Record().HistoryBytes();
    }
};

// A page that is not shown has its content in live or in text. The shown page has neither, as its
// content is in m_shown. Pages sit on the heap behind unique_ptr, so their addresses stay the same
// when the list is reordered, and Ahead relies on that.
struct CPages::Page {
    std::unique_ptr<LiveDrawing> live;   // its canvas and history, or null
    QByteArray text;                     // its record, when not live and not shown
    uint64_t shownAt = 0;                // when it was last in view (the clock)
    uint64_t id = 0;                     // PageId
    uint64_t changedAt = 0;              // PageChanged (the clock)
};

// A replay under way or finished for one page. page only tells which page it is for; the thread
// works on its own copy of the text and writes into live.
struct CPages::Ahead {
    const Page* page = nullptr;
    std::unique_ptr<LiveDrawing> live;
    std::thread thread;
    // The join must come before the members are destroyed: the thread holds a raw pointer to live,
    // and destroying a joinable std::thread ends the program.
    ~Ahead()
    {
        if (thread.joinable())
            thread.join();
    }
};

// The indices are those of the list at the moment the step was done. They stay right because steps
// are undone and redone strictly from the end of their lists.
struct CPages::Step {
    enum class Kind { Insert, Delete, Move } kind = Kind::Insert;
    size_t at = 0;                 // Insert, Delete: the page's index; Move: from
    size_t to = 0;                 // Move: where it went
    std::unique_ptr<Page> page;    // Insert undone, Delete done: the page, out of the list
    uint64_t stamp = 0;            // when it was last done or undone
};

CPages::CPages(CDrawing& shown) : m_shown(shown)
{
    m_pages.push_back(NewPage());
    m_shown.AddListener(this);
}

CPages::~CPages()
{
    DropAhead();
    m_shown.RemoveListener(this);
}

// Stamps the change with a fresh clock value, which is what later makes Undo prefer the drawing
// over an older page step.
void CPages::OnRevision(uint64_t, ChangeOrigin origin)
{
    // Turning pages and starting a document over are no changes to it.
    if (m_bTurning || origin == ChangeOrigin::Page || origin == ChangeOrigin::Open)
        return;
    ++m_nRevision;
    m_nLastDrawingChange = ++m_nClock;
    if (m_nCurrent < m_pages.size())
        m_pages[m_nCurrent]->changedAt = m_nLastDrawingChange;
}

// For changes to the list of pages. It leaves m_nLastDrawingChange alone, so the page step just
// stamped still counts as newer than any drawing change.
void CPages::Changed()
{
    ++m_nRevision;
}

std::unique_ptr<CPages::Page> CPages::NewPage()
{
    auto page = std::make_unique<Page>();
    page->id = m_nNextId++;
    return page;
}

// Back to a single blank entry without steps or PDF; m_shown itself is not touched. The replay is
// dropped first because it refers to a page about to be freed. The clock runs on rather than
// restarting, so every later step gets a stamp above m_nLastDrawingChange.
void CPages::Reset()
{
    DropAhead();
    m_pages.clear();
    m_pages.push_back(NewPage());
    m_nCurrent = 0;
    m_done.clear();
    m_undone.clear();
    m_nLastDrawingChange = m_nClock;
    m_pdf.reset();
}

// Takes over the texts of an opened document, with no pages meaning the single blank one from
// Reset. An index past the end becomes the last page: 7 with 3 pages gives 2.
void CPages::Adopt(std::vector<QByteArray> pages, size_t current, std::shared_ptr<const CPdfSource> pdf)
{
    Reset();
    m_pdf = std::move(pdf);
    if (pages.empty())
        return;
    m_pages.clear();
    for (QByteArray& text : pages) {
        auto page = NewPage();
        page->text = std::move(text);
        m_pages.push_back(std::move(page));
    }
    m_nCurrent = std::min(current, m_pages.size() - 1);
    // The shown page keeps no text. The caller has to put that page's drawing into m_shown, as
    // nothing is loaded here.
    m_pages[m_nCurrent]->text.clear();
}

std::unique_ptr<CPages::LiveDrawing> CPages::MakeLive() const
{
    auto live = std::make_unique<LiveDrawing>();
    live->drawing.TuneLike(m_shown);
    return live;
}

// Runs on the calling thread and returns when the page is drawn. The shown canvas's size matters
// only if the text cannot be parsed.
std::unique_ptr<CPages::LiveDrawing> CPages::Replay(const QByteArray& text) const
{
    auto live = MakeLive();
    Load(*live, text, m_pdf.get(), m_shown.Canvas().m_nWidth, m_shown.Canvas().m_nHeight);
    return live;
}

// Uses nothing but its arguments, because ReplayAhead runs it on another thread while the members
// go on changing.
void CPages::Load(LiveDrawing& live, const QByteArray& text, const CPdfSource* pdf, int width, int height)
{
    ParsedRecord parsed;
    QString error;
    if (!ParseRecordScript(text, QString(), &parsed, &error)) {
        // Only a text we did not write gets here (it was checked when its file
        // was opened): the page starts over blank rather than take the window down.
        live.drawing.Attach(&live.dc, width, height, ChangeOrigin::Page);
        live.drawing.StartClear(ChangeOrigin::Page);
        return;
    }
    // Has to happen before the next statement moves the operations and pictures out of parsed.
    RenderPdfPictures(parsed.ops, parsed.pictures, pdf);
    live.drawing.Load(&live.dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures),
                      ChangeOrigin::Page, std::move(parsed.notices), parsed.history);
}

// Does nothing for an index out of range, the shown page, a live page or one already being
// replayed. A replay for a different page is waited for and thrown away, so the call can block
// until that thread ends.
void CPages::ReplayAhead(size_t index)
{
    if (index >= m_pages.size() || index == m_nCurrent || m_pages[index]->live)
        return;
    const Page* page = m_pages[index].get();
    if (m_ahead && m_ahead->page == page)
        return;
    DropAhead();
    m_ahead = std::make_unique<Ahead>();
    m_ahead->page = page;
    m_ahead->live = MakeLive();
    // One processor for it: the window goes on drawing beside it.
    m_ahead->live->drawing.Tuning().m_bParallelLoad = false;
    // With m_ahead set, Trim allows one live page fewer, which makes room for the drawing being
    // built.
    Trim();
    LiveDrawing* live = m_ahead->live.get();
    // The text and the PDF pointer are captured by value, so the page may be changed or removed,
    // and m_pdf reset, while the thread runs.
    m_ahead->thread = std::thread([live, text = page->text, pdf = m_pdf, width = m_shown.Canvas().m_nWidth,
                                   height = m_shown.Canvas().m_nHeight] {
        Load(*live, text, pdf.get(), width, height);
    });
}

// Hands over the finished drawing, waiting for it if need be, or null when the replay is for
// another page or there is none. The join comes before the move, as the thread writes into the
// drawing until it ends.
std::unique_ptr<CPages::LiveDrawing> CPages::TakeAhead(const Page* page)
{
    if (!m_ahead || m_ahead->page != page)
        return nullptr;
    if (m_ahead->thread.joinable())
        m_ahead->thread.join();
    std::unique_ptr<LiveDrawing> live = std::move(m_ahead->live);
    m_ahead.reset();
    // The replay ran with parallel loading off; the drawing is about to be shown and takes the
    // shown one's setting again.
    live->drawing.Tuning().m_bParallelLoad = m_shown.Record().m_bParallelLoad;
    return live;
}

void CPages::DropAhead()
{
    m_ahead.reset();   // waits for its thread
}

// Waits but keeps the result, so that a following Turn to that page still finds it. False means no
// replay had been started.
bool CPages::WaitForPageAhead()
{
    if (!m_ahead)
        return false;
    if (m_ahead->thread.joinable())
        m_ahead->thread.join();
    return true;
}

// Gets the target's drawing from the cheapest source: its live one, then the replay ahead, then a
// replay here and now. TakeOver exchanges it with the shown drawing, so the page being left
// becomes live without being drawn again.
void CPages::Turn(size_t index)
{
    if (index == m_nCurrent || index >= m_pages.size())
        return;
    Page& target = *m_pages[index];
    std::unique_ptr<LiveDrawing> holder = std::move(target.live);
    if (!holder)
        holder = TakeAhead(&target);
    if (!holder)
        holder = Replay(target.text);
    // Cleared only now, since Replay above still needs it. From here on the content is in the
    // drawing, and a kept text would go stale with the first stroke.
    target.text.clear();
    // While this is set, OnRevision ignores what TakeOver reports; otherwise leafing through pages
    // would mark the document as changed.
    m_bTurning = true;
    ++m_nTurns;
    m_shown.TakeOver(holder->drawing, ChangeOrigin::Page);
    m_bTurning = false;
    // The holder now has the page that was shown.
    Page& left = *m_pages[m_nCurrent];
    left.live = std::move(holder);
    left.shownAt = ++m_nClock;
    const size_t from = m_nCurrent;
    m_nCurrent = index;
    Trim();
    // Leafing on: the next page the same way (back, after a step back; on,
    // after any other turn, or at either end the one there is), ready when
    // it is turned to.
    const bool back = index + 1 == from && index > 0;
    // From page 4 to 3 this readies 2; from 2 to 3 it readies 4, or 2 again if 3 is the last. A
    // turn needs two pages, so index - 1 is only reached with index above 0.
    ReplayAhead(back ? index - 1 : index + 1 < m_pages.size() ? index + 1 : index - 1);
}

// Turns live pages into text once they exceed the number of places or kLiveBytes. The shown page
// is not counted. Sizes add up from the newest on and include pages already dropped, so once the
// sum passes the budget every older page goes too, and a single page larger than the budget is not
// kept live either.
void CPages::Trim()
{
    std::vector<Page*> live;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (i != m_nCurrent && m_pages[i]->live)
            live.push_back(m_pages[i].get());
    }
    // Newest first: the oldest go past the budget.
    std::sort(live.begin(), live.end(), [](const Page* a, const Page* b) { return a->shownAt > b->shownAt; });
    size_t bytes = 0;
    const size_t places = m_ahead ? kLivePages - 1 : kLivePages;
    for (size_t n = 0; n < live.size(); ++n) {
        Page& page = *live[n];
        bytes += page.live->Bytes();
        if (n < places && bytes <= kLiveBytes)
            continue;
        // The text has to be written before live is released, as it is then the page's only copy.
        page.text = RecordToScript(page.live->drawing.Record());
        page.live.reset();
    }
}

bool CPages::Show(size_t index)
{
    if (index >= m_pages.size())
        return false;
    Turn(index);
    return true;
}

// Puts a blank page behind the shown one and turns to it. Fails only when kMaxPages is reached.
bool CPages::Insert()
{
    if (m_pages.size() >= kMaxPages)
        return false;
    const CInkCanvas& canvas = m_shown.Canvas();
    // A blank page of the shown one's size, background and paper, its clear drawing
    // the same notice: the start of a drawing, as File > New makes one.
    auto live = MakeLive();
    live->drawing.Attach(&live->dc, canvas.m_nWidth, canvas.m_nHeight, ChangeOrigin::Page);
    live->drawing.SetBkColor(canvas.m_crBack, ChangeOrigin::Page);
    if (canvas.m_nPaperKind != PAPER_PLAIN)
        live->drawing.SetPaper(canvas.m_nPaperKind, canvas.m_nPaperSpacing, ChangeOrigin::Page);
    // Comes last because a clear draws with the background and paper set before it.
    live->drawing.StartClear(ChangeOrigin::Page);
    auto page = NewPage();
    page->live = std::move(live);
    const size_t at = m_nCurrent + 1;
    // The new index lies behind the shown page, so PutPage leaves m_nCurrent alone and Turn still
    // sees a real change of page.
    PutPage(at, std::move(page));
    Turn(at);
    auto step = std::make_unique<Step>();
    step->kind = Step::Kind::Insert;
    step->at = at;
    Done(std::move(step));
    return true;
}

// Removes a page from the list and returns it with its content as text. There must be at least two
// pages, or no neighbour could be shown instead. Removing index 2 of 5 while it is shown turns to
// 3, and the erase then brings m_nCurrent back to 2; removing index 4 turns to 3 and stays there.
std::unique_ptr<CPages::Page> CPages::TakePage(size_t index)
{
    // The shown page first gives its place in view to a neighbour.
    if (index == m_nCurrent)
        Turn(index + 1 < m_pages.size() ? index + 1 : index - 1);
    std::unique_ptr<Page> page = std::move(m_pages[index]);
    m_pages.erase(m_pages.begin() + std::ptrdiff_t(index));
    if (m_nCurrent > index)
        --m_nCurrent;
    // The turn above can itself have started a replay of this very page, when its neighbour is the
    // last one and Trim had made the page text. m_ahead must not go on pointing at a page outside
    // the list.
    if (m_ahead && m_ahead->page == page.get())
        DropAhead();
    // Out of the list it keeps its text only.
    if (page->live) {
        page->text = RecordToScript(page->live->drawing.Record());
        page->live.reset();
    }
    return page;
}

// Inserts without turning to the page. With page 2 shown, inserting at 2 makes the shown page 3,
// while inserting at 3 leaves it at 2.
void CPages::PutPage(size_t index, std::unique_ptr<Page> page)
{
    index = std::min(index, m_pages.size());
    m_pages.insert(m_pages.begin() + std::ptrdiff_t(index), std::move(page));
    if (m_pages.size() > 1 && index <= m_nCurrent)
        ++m_nCurrent;   // the shown page moved up by one
}

// Removes the shown page and keeps it in the step for undo. The last remaining page cannot be
// deleted, so there is always one to show.
bool CPages::Delete()
{
    if (m_pages.size() < 2)
        return false;
    auto step = std::make_unique<Step>();
    step->kind = Step::Kind::Delete;
    // Read before TakePage, which changes m_nCurrent.
    step->at = m_nCurrent;
    step->page = TakePage(m_nCurrent);
    Done(std::move(step));
    return true;
}

// Moves the shown page so that it ends up at index to, counted in the finished list: in A B C D,
// moving B to 2 gives A C B D. The page stays in view, so no turn is needed.
bool CPages::Move(size_t to)
{
    if (to >= m_pages.size() || to == m_nCurrent)
        return false;
    const size_t from = m_nCurrent;
    std::unique_ptr<Page> page = std::move(m_pages[from]);
    m_pages.erase(m_pages.begin() + std::ptrdiff_t(from));
    m_pages.insert(m_pages.begin() + std::ptrdiff_t(to), std::move(page));
    m_nCurrent = to;
    auto step = std::make_unique<Step>();
    step->kind = Step::Kind::Move;
    step->at = from;
    step->to = to;
    Done(std::move(step));
    return true;
}

// Records a new step. As with any undo list, a new step ends the chance to redo the ones undone
// before it.
void CPages::Done(std::unique_ptr<Step> step)
{
    step->stamp = ++m_nClock;
    m_done.push_back(std::move(step));
    m_undone.clear();
    Changed();
}

// Carries out a step in either direction. Putting a page in takes it from step.page, and taking
// one out stores it there, so the page has one owner at a time.
void CPages::DoStep(Step& step, bool undo)
{
    using Kind = Step::Kind;
    // Insert with undo false gives true == true, and Delete with undo true gives false == false;
    // both add a page. The other two pairings remove one. Move is handled before this value is
    // used.
    const bool adds = (step.kind == Kind::Insert) == !undo;   // an insert redone, a delete undone
    if (step.kind == Kind::Move) {
        const size_t from = undo ? step.to : step.at;
        const size_t to = undo ? step.at : step.to;
        // The moved page has to be the shown one, because m_nCurrent is set to its new place
        // below.
        Turn(from);
        std::unique_ptr<Page> page = std::move(m_pages[from]);
        m_pages.erase(m_pages.begin() + std::ptrdiff_t(from));
        m_pages.insert(m_pages.begin() + std::ptrdiff_t(to), std::move(page));
        m_nCurrent = to;
    } else if (adds) {
        PutPage(step.at, std::move(step.page));
        Turn(step.at);
    } else {
        step.page = TakePage(step.at);
    }
    // A fresh stamp makes this step newer than the last drawing change, so the opposite command,
    // given next, takes this same step.
    step.stamp = ++m_nClock;
    Changed();
}

// True when the newest page step is younger than the last drawing change, or when the shown
// drawing has nothing to undo. An insert stamped 7 followed by a stroke stamped 8 gives the stroke
// back first; once the drawing is exhausted, the insert follows.
bool CPages::UndoTakesPageStep() const
{
    if (m_done.empty())
        return false;
    return m_done.back()->stamp > m_nLastDrawingChange || !m_shown.CanUndo();
}

bool CPages::RedoTakesPageStep() const
{
    if (m_undone.empty())
        return false;
    return m_undone.back()->stamp > m_nLastDrawingChange || !m_shown.CanRedo();
}

bool CPages::CanUndo() const { return !m_done.empty() || m_shown.CanUndo(); }
bool CPages::CanRedo() const { return !m_undone.empty() || m_shown.CanRedo(); }

// Moves the newest step from one list to the other and carries it out. from must not be empty,
// which the two callers have checked through UndoTakesPageStep and RedoTakesPageStep.
void CPages::TakeStep(std::vector<std::unique_ptr<Step>>& from, std::vector<std::unique_ptr<Step>>& to, bool undo)
{
    std::unique_ptr<Step> step = std::move(from.back());
    from.pop_back();
    DoStep(*step, undo);
    to.push_back(std::move(step));
}

bool CPages::Undo()
{
    if (!UndoTakesPageStep())
        return m_shown.Undo();
    TakeStep(m_done, m_undone, true);
    return true;
}

bool CPages::Redo()
{
    if (!RedoTakesPageStep())
        return m_shown.Redo();
    TakeStep(m_undone, m_done, false);
    return true;
}

bool CPages::IsLive(size_t index) const
{
    return index == m_nCurrent || (index < m_pages.size() && m_pages[index]->live);
}

// Leaves out the shown page and a replay still held in m_ahead.
size_t CPages::LiveBytes() const
{
    size_t bytes = 0;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (i != m_nCurrent && m_pages[i]->live)
            bytes += m_pages[i]->live->Bytes();
    }
    return bytes;
}

// Visits first to last, both included, cut off at the end of the list. A page kept as text is
// replayed for its visit only and does not become live, so visit must not keep the canvas
// reference.
void CPages::ForEachPage(size_t first, size_t last, const std::function<void(size_t, const CInkCanvas&)>& visit) const
{
    for (size_t i = first; i <= last && i < m_pages.size(); ++i) {
        if (i == m_nCurrent) {
            visit(i, m_shown.Canvas());
        } else if (m_pages[i]->live) {
            visit(i, m_pages[i]->live->drawing.Canvas());
        } else {
            const std::unique_ptr<LiveDrawing> replayed = Replay(m_pages[i]->text);
            visit(i, replayed->drawing.Canvas());
        }
    }
}

uint64_t CPages::PageId(size_t index) const
{
    return index < m_pages.size() ? m_pages[index]->id : 0;
}

uint64_t CPages::PageChanged(size_t index) const
{
    return index < m_pages.size() ? m_pages[index]->changedAt : 0;
}

// Null for a page kept as text as well as for an index out of range; KeptText gives the text in
// the first case. The pointer is good only until the page is turned to, trimmed or removed.
const CInkRecord* CPages::PageRecord(size_t index) const
{
    if (index == m_nCurrent)
        return &m_shown.Record();
    return index < m_pages.size() && m_pages[index]->live ? &m_pages[index]->live->drawing.Record() : nullptr;
}

const CInkCanvas* CPages::PageCanvas(size_t index) const
{
    if (index == m_nCurrent)
        return &m_shown.Canvas();
    return index < m_pages.size() && m_pages[index]->live ? &m_pages[index]->live->drawing.Canvas() : nullptr;
}

QByteArray CPages::KeptText(size_t index) const
{
    return PageRecord(index) || index >= m_pages.size() ? QByteArray() : m_pages[index]->text;
}

// The page's script wherever its content is: written anew from a drawing, or the kept text as it
// is.
QByteArray CPages::PageScript(size_t index) const
{
    if (index == m_nCurrent)
        return RecordToScript(m_shown.Record());
    if (index >= m_pages.size())
        return QByteArray();
    const Page& page = *m_pages[index];
    return page.live ? RecordToScript(page.live->drawing.Record()) : page.text;
}

// A single page without a PDF is written as a plain drawing with no 'page' line. With a PDF even
// one page gets its 'page' line, because SplitPages refuses a PDF otherwise.
QByteArray CPages::Script() const
{
    if (m_pages.size() == 1 && !m_pdf)
        return PageScript(0);
    QByteArray text = "# Inkora drawing of several pages: each 'page' line starts one, a drawing of its own\n";
    if (m_pdf) {
        InkCommand pdf;
        pdf.op = OpKind::Pdf;
        pdf.data = m_pdf->Bytes();
        text += "# the PDF its pages are written on\n";
        AppendOpLine(text, pdf, OpNumbers::Drawing);
    }
    for (size_t i = 0; i < m_pages.size(); ++i) {
        text += "page\n";
        text += PageScript(i);
        // Without the line break the next 'page' would be glued to this page's last line.
        if (!text.endsWith('\n'))
            text += '\n';
    }
    return text;
}

namespace {

// The first word of a line, without comments and blanks.
QByteArrayView FirstWord(QByteArrayView line)
{
    const qsizetype comment = line.indexOf('#');
    if (comment >= 0)
        line = line.first(comment);
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
        ++i;
    qsizetype end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
        ++end;
    return line.sliced(i, end - i);
}

} // namespace

bool SplitPages(const QByteArray& text, const QString& name, PageTexts* pages, QString* error)
{
    const auto fail = [&](int line, const QString& what) {
        *error = QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(what);
        return false;
    };
    *pages = PageTexts();
    bool several = false;      // the first command was 'page'
    bool anyCommand = false;   // a command seen (of the page, for several)
    int line = 0;
    int pageLine = 0;          // the line of the open page's 'page'
    qsizetype start = 0;       // where the open page's text starts
    qsizetype at = 0;
    const auto closePage = [&](qsizetype end) {
        if (!anyCommand)
            return fail(pageLine, QStringLiteral("this page holds no drawing (a page starts with 'attach W H')"));
        pages->texts.push_back(text.mid(start, end - start));
        pages->firstLines.push_back(pageLine + 1);
        return true;
    };
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView row(text.constData() + at, end - at);
        const qsizetype next = end + 1;
        ++line;
        const QByteArrayView word = FirstWord(row);
        if (word.isEmpty()) {
            at = next;
            continue;
        }
        if (word == QByteArrayView("pdf")) {
            InkCommand command;
            bool has = false;
            QString what;
            if (!ParseInkLine(row, &command, &has, &what))
                return fail(line, what);
            if (several || anyCommand || !pages->pdf.isEmpty())
                return fail(line, QStringLiteral("a drawing carries one 'pdf', before its first page"));
            pages->pdf = command.data;
            pages->pdfLine = line;
            at = next;
            continue;
        }
        if (word == QByteArrayView("page")) {
            InkCommand command;
            bool has = false;
            QString what;
            if (!ParseInkLine(row, &command, &has, &what))
                return fail(line, what);
            if (!several && anyCommand)
                return fail(line, QStringLiteral("'page' after the drawing began: a drawing of several pages starts with 'page'"));
            // The page ends where this 'page' line begins, so the line itself belongs to neither
            // text.
            if (several && !closePage(at))
                return false;
            // texts holds the closed pages only, so this refuses page kMaxPages + 1 as it opens.
            if (pages->texts.size() >= CPages::kMaxPages)
                return fail(line, QStringLiteral("too many pages (more than %1)").arg(CPages::kMaxPages));
            several = true;
            anyCommand = false;
            pageLine = line;
            // When 'page' is the last line and has no line break, next is one past the end of the
            // text.
            start = std::min(next, text.size());
        } else {
            anyCommand = true;
        }
        at = next;
    }
    if (!several && !pages->pdf.isEmpty())
        return fail(pages->pdfLine, QStringLiteral("a drawing that carries a PDF has its pages after 'page' lines"));
    if (!several) {
        pages->texts.push_back(text);
        pages->firstLines.push_back(1);
        return true;
    }
    // The last page has no 'page' line after it to close it.
    return closePage(text.size());
}

// Parses every page, so that a document is accepted only if all its pages can be replayed later,
// but keeps just the parsed form of parsedPage in *first; an index past the end means the last
// page. A fault in a later page can leave *first already filled, so it counts only when true is
// returned. *pdfOut is set only on success.
bool ParsePages(const QByteArray& text, const QString& name, PageTexts* pages, ParsedRecord* first, QString* error,
                std::shared_ptr<const CPdfSource>* pdfOut, size_t parsedPage)
{
    if (!SplitPages(text, name, pages, error))
        return false;
    std::shared_ptr<const CPdfSource> pdf;
    if (!pages->pdf.isEmpty()) {
        QString why;
        pdf = CPdfSource::Open(pages->pdf, &why);
        if (!pdf) {
            *error = QStringLiteral("%1:%2: the PDF it carries cannot be read: %3").arg(name).arg(pages->pdfLine).arg(why);
            return false;
        }
    }
    size_t ops = 0;
    for (size_t i = 0; i < pages->texts.size(); ++i) {
        ParsedRecord parsed;
        if (!ParseRecordScript(pages->texts[i], name, &parsed, error, pages->firstLines[i]))
            return false;
        // The limit holds for the whole document, so the count runs on from page to page.
        ops += parsed.ops.size();
        for (const RecordOp& op : parsed.ops) {
            // Page numbers of the PDF count from 1, so a number equal to PageCount() is still
            // valid.
            if (op.kind == OpKind::PdfPage && (!pdf || op.a[0] > pdf->PageCount())) {
                *error = QStringLiteral("%1:%2: pdfpage %3: %4")
                             .arg(name)
                             .arg(pages->firstLines[i])
                             .arg(op.a[0])
                             .arg(pdf ? QStringLiteral("the PDF has %1 pages").arg(pdf->PageCount())
                                      : QStringLiteral("the drawing carries no PDF"));
                return false;
            }
        }
        if (ops > RecordLimits::kMaxOps) {
            *error = QStringLiteral("%1:%2: too many operations in all pages (more than %3)")
                         .arg(name)
                         .arg(pages->firstLines[i])
                         .arg(RecordLimits::kMaxOps);
            return false;
        }
        if (i == std::min(parsedPage, pages->texts.size() - 1)) {
            RenderPdfPictures(parsed.ops, parsed.pictures, pdf.get());
            *first = std::move(parsed);
        }
    }
    if (pdfOut)
        *pdfOut = std::move(pdf);
    return true;
}

// Writes a small script for each page of the PDF, ready to serve as page texts. The clear comes
// last, since it is what draws the PDF page set as background by the line before it.
std::vector<QByteArray> PdfPageTexts(const CPdfSource& pdf, int viewWidth)
{
    std::vector<QByteArray> texts;
    texts.reserve(size_t(pdf.PageCount()));
    for (int i = 0; i < pdf.PageCount(); ++i) {
        const QSize size = PdfPageCanvasSize(pdf.PageSize(i), viewWidth);
        texts.push_back(QStringLiteral("attach %1 %2\nbkcolor 0x00FFFFFF\npdfpage %3\nclear\n")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(i + 1)
                            .toLatin1());
    }
    return texts;
}
