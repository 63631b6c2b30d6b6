/*
 * Shows a column of page thumbnails and turns clicks and drags on them into callbacks. Look
 * compares the change stamp of each page in sight with the stamps kept and asked for, and hands
 * jobs to Maker, whose thread makes the pictures. Results come back through a queued call to Made,
 * so the maps and the pages are touched on the window's thread alone, and paintEvent draws what is
 * kept or a blank page. The timer, scrolling, resizing, showing and PagesChanged all lead to Look,
 * and its stamp checks keep repeated calls from asking twice.
 */
#include "shell/PageStrip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/PdfSource.h"
#include "document/RecordText.h"

namespace {

constexpr int kPad = 6;            // around a thumbnail, logical pixels
constexpr int kFrame = 3;          // the shown page's frame
constexpr int kNumberHeight = 16;  // the page's number below its thumbnail

// The surface as a picture of its own (the canvas goes on drawing).
QImage CopyOf(const CInkCanvas& canvas)
{
    if (!canvas.m_pBits || canvas.m_nWidth <= 0 || canvas.m_nHeight <= 0)
        return QImage();
    // The inner QImage only borrows the canvas's memory; copy() makes the result own its pixels,
    // so it can go to another thread.
    return QImage(canvas.m_pBits, canvas.m_nWidth, canvas.m_nHeight, canvas.m_nStride, QImage::Format_BGR888).copy();
}

// Fits the picture inside the box with its proportions kept: 1600 x 1200 in a 112 x 112 box
// becomes 112 x 84. A null picture stays null.
QImage Fitted(const QImage& pixels, const QSize& box)
{
    if (pixels.isNull())
        return QImage();
    return pixels.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

// A page that is its PDF page and nothing more: the page number; 0 otherwise.
int PdfPageAlone(const std::vector<RecordOp>& ops)
{
    // Pages are numbered from 1 here (FromText renders page - 1), which leaves 0 free to mean
    // "replay it". One operation of another kind is enough for that.
    int page = 0;
    for (const RecordOp& op : ops) {
        switch (op.kind) {
        case OpKind::Attach: case OpKind::BkColor: case OpKind::Clear:
            break;
        case OpKind::PdfPage:
            page = op.a[0];
            break;
        default:
            return 0;
        }
    }
    return page;
}

// A page's thumbnail from its text: its PDF page rendered at the box's size
// when that is all it is, else the page replayed and fitted.
QImage FromText(const QByteArray& text, const CPdfSource* pdf, const QSize& box)
{
    ParsedRecord parsed;
    QString error;
    // The first operation has to be the attach, since the canvas size is read from it. Text that
    // fails this gives a null image, which Made does not keep.
    if (!ParseRecordScript(text, QString(), &parsed, &error) || parsed.ops.empty() ||
        parsed.ops.front().kind != OpKind::Attach)
        return QImage();
    const QSize canvas(parsed.ops.front().a[0], parsed.ops.front().a[1]);
    if (const int page = PdfPageAlone(parsed.ops); page > 0 && pdf && !canvas.isEmpty()) {
        // A 595 x 842 page in a 112 box gives 79 x 112. A very flat canvas, such as 5000 x 10,
        // would round to a height of 0, so each side is held to at least 1.
        const QSize size = canvas.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        RecordPicture picture;
        if (!pdf->Render(page - 1, size.width(), size.height(), &picture))
            return QImage();
        // The rows are packed at three bytes a pixel, hence the explicit stride. The conversion
        // also makes a picture with memory of its own, needed because the buffer ends with this
        // block.
        return QImage(picture.pixels.data(), picture.width, picture.height, picture.width * 3, QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    }
    // Has to come before Load, which takes the operations and pictures by move.
    RenderPdfPictures(parsed.ops, parsed.pictures, pdf);
    // Declared before the drawing, which is given its address, so that it is destroyed after it.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CDrawing drawing;
    // A picture to look at, not a history to undo: no pixel copies.
    drawing.Tuning().m_nCheckpointEvery = size_t(1) << 40;
    drawing.Load(&dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures), ChangeOrigin::Open,
                 std::move(parsed.notices));
    return Fitted(CopyOf(drawing.Canvas()), box);
}

// The canvas size a page's text starts with ("attach W H"), read from its
// first lines without parsing the rest.
QSize AttachedSize(const QByteArray& text)
{
    // "attach 1600 1200" gives 1600 x 1200. Words that are no numbers read as 0, and no attach
    // line in the first 64 gives an invalid size; paintEvent takes either as empty and falls back
    // to a standard shape.
    qsizetype at = 0;
    for (int line = 0; line < 64 && at < text.size(); ++line) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArray row = text.mid(at, end - at).trimmed();
        at = end + 1;
        if (row.startsWith("attach ")) {
            const QList<QByteArray> words = row.simplified().split(' ');
            if (words.size() >= 3)
                return QSize(words[1].toInt(), words[2].toInt());
            return QSize();
        }
    }
    return QSize();
}

} // namespace

// The strip's own thread: makes the thumbnails asked for, newest request
// first in line; a request not begun is dropped when the pages in sight
// change.
class CPageStrip::Maker {
public:
    struct Job {
        // The page's id and the change stamp it had when asked. Both travel with the job and come
        // back with the image, so Made can tell which state of the page it shows.
        uint64_t id = 0, stamp = 0;
        // Null pixels are what sends the job down the text path in Run.
        QImage pixels;                          // a canvas's copy, or
        QByteArray text;                        // a page's text
        // Shared, so the PDF stays alive while the thread renders from it, even if the document
        // lets go of it.
        std::shared_ptr<const CPdfSource> pdf;
        QSize box;                              // device pixels
    };
    using Done = std::function<void(uint64_t id, uint64_t stamp, QImage image, bool replayed)>;

    explicit Maker(Done done) : m_done(std::move(done)), m_thread([this] { Run(); }) {}
    // Waiting jobs are thrown away, but one already begun is finished and reported before join
    // returns; what the callback uses must live until then.
    ~Maker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_jobs.clear();
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Adds jobs (the first of them ahead of the rest) and drops those not
    // begun for pages no longer in sight.
    void Update(std::vector<Job> jobs, const std::vector<uint64_t>& inSight)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A waiting job also goes when a newer one for the same page arrives, so a page has at
            // most one job in the queue.
            std::erase_if(m_jobs, [&](const Job& job) {
                return std::find(inSight.begin(), inSight.end(), job.id) == inSight.end() ||
                       std::any_of(jobs.begin(), jobs.end(), [&](const Job& newer) { return newer.id == job.id; });
            });
            for (size_t i = 0; i < jobs.size(); ++i) {
                // With B waiting, new jobs S and C give the order S, B, C: Look puts the shown
                // page first, and older requests keep their turn before the others.
                if (i == 0)
                    m_jobs.push_front(std::move(jobs[i]));
                else
                    m_jobs.push_back(std::move(jobs[i]));
            }
        }
        m_wake.notify_all();
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // An empty queue is not enough: the last job may have been taken out and still be in the
        // making.
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            // The lock is let go while the picture is made, so Update on the window's thread does
            // not wait for a replay.
            lock.unlock();
            const bool replayed = job.pixels.isNull();
            QImage image = replayed ? FromText(job.text, job.pdf.get(), job.box) : Fitted(job.pixels, job.box);
            m_done(job.id, job.stamp, std::move(image), replayed);
            lock.lock();
            // Cleared only after the callback, so once Wait returns, every result has already been
            // posted.
            m_busy = false;
            if (m_jobs.empty())
                m_idle.notify_all();
        }
    }

    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    // Declared last, because the thread starts running as this member is built and uses the ones
    // above at once.
    std::thread m_thread;
};

CPageStrip::CPageStrip(const CPages& pages, QWidget* parent) : QAbstractScrollArea(parent), m_pages(pages)
{
    m_maker = std::make_unique<Maker>([this](uint64_t id, uint64_t stamp, QImage image, bool replayed) {
        // Back on the window's thread (dropped if the strip has gone).
        QMetaObject::invokeMethod(
            this, [this, id, stamp, image = std::move(image), replayed]() mutable { Made(id, stamp, std::move(image), replayed); },
            Qt::QueuedConnection);
    });
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(false);
    // Room for the scroll bar is counted in even while it is hidden, so the thumbnails keep their
    // full width when it appears.
    const int width = kBox + 2 * kPad + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    setMinimumWidth(width);
    setMaximumWidth(width);
    verticalScrollBar()->setSingleStep(CellHeight() / 4);
    // Pages can change without a call to PagesChanged, as while drawing; the regular look finds
    // them by their stamps.
    connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
    m_timer.setInterval(kLookMs);
}

CPageStrip::~CPageStrip()
{
    m_timer.stop();
    m_maker.reset();   // its thread ends before anything it reports to goes
}

int CPageStrip::CellHeight() const { return kBox + 2 * kPad + kNumberHeight; }

int CPageStrip::Scale() const { return std::max(1, int(std::ceil(devicePixelRatioF()))); }

void CPageStrip::UpdateScrollRange()
{
    // A cell is 112 + 12 + 16 = 140 high, so ten pages take 1400; in a viewport of 600 the bar
    // runs from 0 to 800.
    const int content = int(m_pages.Count()) * CellHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

QRect CPageStrip::CellRect(size_t index) const
{
    return QRect(0, int(index) * CellHeight() - verticalScrollBar()->value(), viewport()->width(), CellHeight());
}

std::pair<size_t, size_t> CPageStrip::InSight() const
{
    const int top = verticalScrollBar()->value();
    const size_t first = size_t(std::max(0, top / CellHeight()));
    // Rounded up to take in a page cut off at the bottom: scrolled to 100 with a height of 600,
    // (100 + 600 + 139) / 140 is 5, so pages 0 to 4. Both ends are held to the page count, so an
    // empty document gives an empty range.
    const size_t last = size_t(std::max(0, (top + viewport()->height() + CellHeight() - 1) / CellHeight()));
    return {std::min(first, m_pages.Count()), std::min(last, m_pages.Count())};
}

std::optional<size_t> CPageStrip::PageAt(QPoint at) const
{
    // A held mouse button reports positions outside the viewport too; those belong to no page.
    if (at.y() < 0 || at.y() >= viewport()->height())
        return std::nullopt;
    const size_t index = size_t((at.y() + verticalScrollBar()->value()) / CellHeight());
    if (index >= m_pages.Count())
        return std::nullopt;
    return index;
}

size_t CPageStrip::GapAt(int y) const
{
    const int content = y + verticalScrollBar()->value();
    // Half a cell is added to round to the nearest boundary: 60 falls into gap 0, 80 into gap 1.
    // The clamp takes care of drags above the first page or below the last.
    const int gap = (content + CellHeight() / 2) / CellHeight();
    return size_t(std::clamp(gap, 0, int(m_pages.Count())));
}

bool CPageStrip::HasThumbnail(size_t index) const
{
    const auto kept = m_kept.find(m_pages.PageId(index));
    return index < m_pages.Count() && kept != m_kept.end() && kept->second.stamp == m_pages.PageChanged(index);
}

QImage CPageStrip::Thumbnail(size_t index) const
{
    // The picture may be older than the page; HasThumbnail tells whether it is current.
    const auto kept = m_kept.find(m_pages.PageId(index));
    return index < m_pages.Count() && kept != m_kept.end() ? kept->second.image : QImage();
}

void CPageStrip::PagesChanged()
{
    // The range comes first, as the bar would clamp the values set below to the old one.
    UpdateScrollRange();
    // The page in view in sight.
    const QRect cell = CellRect(m_pages.Current());
    if (cell.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cell.top());
    else if (cell.bottom() >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cell.bottom() - viewport()->height() + 1);
    viewport()->update();
    if (isVisible())
        Look();
}

void CPageStrip::LookNow() { Look(); }

void CPageStrip::WaitForThumbnails()
{
    // Wait only sees the results posted; sending the posted events is what runs Made for them.
    m_maker->Wait();
    QCoreApplication::sendPostedEvents(this);
}

void CPageStrip::Look()
{
    const auto [first, last] = InSight();
    const int scale = Scale();
    const QSize box(kBox * scale, kBox * scale);
    std::vector<Maker::Job> jobs;
    std::vector<uint64_t> inSight;
    const bool busy = m_isBusy && m_isBusy();
    for (size_t i = first; i < last; ++i) {
        const uint64_t id = m_pages.PageId(i), stamp = m_pages.PageChanged(i);
        inSight.push_back(id);
        const auto kept = m_kept.find(id);
        if (kept != m_kept.end() && kept->second.stamp == stamp)
            continue;
        const auto asked = m_asked.find(id);
        if (asked != m_asked.end() && asked->second == stamp)
            continue;   // on its way
        Maker::Job job;
        job.id = id;
        job.stamp = stamp;
        job.box = box;
        if (const CInkCanvas* canvas = m_pages.PageCanvas(i)) {
            // Noted even if the copy is put off below, so that the blank page has the right shape.
            m_sizes[id] = QSize(canvas->m_nWidth, canvas->m_nHeight);
            // Never a copy of the page being drawn on while the pen is down,
            // and of the shown page at most every kShownEveryMs while it changes.
            const bool shown = i == m_pages.Current();
            // The time limit holds only once there is a thumbnail, so the first one is not
            // delayed. A skipped page is not entered in m_asked, so a later look tries it again.
            if (shown && (busy || (kept != m_kept.end() && m_shownCopied.isValid() &&
                                   m_shownCopied.elapsed() < kShownEveryMs)))
                continue;
            if (shown)
                m_shownCopied.start();
            job.pixels = CopyOf(*canvas);
        } else {
            const QByteArray text = m_pages.KeptText(i);
            if (!m_sizes.count(id))
                m_sizes[id] = AttachedSize(text);
            job.text = text;
            job.pdf = m_pages.PdfShared();
        }
        m_asked[id] = stamp;
        // The shown page first, then from the top of the strip down.
        if (i == m_pages.Current())
            jobs.insert(jobs.begin(), std::move(job));
        else
            jobs.push_back(std::move(job));
    }
    // What was asked for pages out of sight and not begun is dropped.
    std::erase_if(m_asked, [&](const auto& entry) {
        // Uses the same list as Update, which drops those jobs: an entry left here would count as
        // on its way, and the page would not be asked for when scrolled back.
        return std::find(inSight.begin(), inSight.end(), entry.first) == inSight.end();
    });
    m_maker->Update(std::move(jobs), inSight);
}

void CPageStrip::Made(uint64_t id, uint64_t stamp, QImage image, bool replayed)
{
    if (replayed)
        ++m_nReplays;
    const auto asked = m_asked.find(id);
    // If the page changed again meanwhile, the entry holds a newer stamp and stays, since that job
    // is still to come.
    if (asked != m_asked.end() && asked->second == stamp)
        m_asked.erase(asked);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(Scale());
    Kept& kept = m_kept[id];
    kept.image = std::move(image);
    kept.stamp = stamp;
    // Counts as the latest use, so that Trim does not take the new thumbnail first.
    kept.usedAt = ++m_nPaints;
    Trim();
    viewport()->update();
}

void CPageStrip::Trim()
{
    if (m_kept.size() <= kMaxKept)
        return;
    std::vector<std::pair<uint64_t, uint64_t>> byUse;   // used at, id
    for (const auto& [id, kept] : m_kept)
        byUse.emplace_back(kept.usedAt, id);
    std::sort(byUse.begin(), byUse.end());
    // Drops the longest unpainted: with 258 kept, the first two go and 256 stay.
    for (size_t i = 0; i + kMaxKept < byUse.size(); ++i) {
        m_kept.erase(byUse[i].second);
        m_sizes.erase(byUse[i].second);
    }
}

void CPageStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Mid));
    const auto [first, last] = InSight();
    ++m_nPaints;
    for (size_t i = first; i < last; ++i) {
        const QRect cell = CellRect(i);
        const uint64_t id = m_pages.PageId(i);
        const QRect box(cell.left() + (cell.width() - kBox) / 2, cell.top() + kPad, kBox, kBox);
        auto kept = m_kept.find(id);
        QSize shown;
        if (kept != m_kept.end()) {
            kept->second.usedAt = m_nPaints;
            shown = kept->second.image.deviceIndependentSize().toSize();
        } else if (const auto size = m_sizes.find(id); size != m_sizes.end() && !size->second.isEmpty()) {
            shown = size->second.scaled(box.size(), Qt::KeepAspectRatio);
        } else {
            shown = QSize(kBox * 3 / 4, kBox);
        }
        // Centred in the box: a picture of 112 x 84 gets 14 above and below.
        const QRect page(box.left() + (box.width() - shown.width()) / 2, box.top() + (box.height() - shown.height()) / 2,
                         shown.width(), shown.height());
        if (i == m_pages.Current()) {
            // Filled before the picture is drawn over it, so only a rim of kFrame pixels remains.
            painter.fillRect(page.adjusted(-kFrame, -kFrame, kFrame, kFrame), palette().color(QPalette::Highlight));
        }
        if (kept != m_kept.end())
            painter.drawImage(page, kept->second.image);
        else
            painter.fillRect(page, palette().color(QPalette::Light));   // still being made
        painter.setPen(palette().color(QPalette::Dark));
        // A one-pixel outline reaches one past the rectangle's width and height; the adjustment
        // keeps it on the page.
        painter.drawRect(page.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(i == m_pages.Current() ? QPalette::HighlightedText : QPalette::WindowText));
        const QRect number(cell.left(), box.bottom() + 2, cell.width(), kNumberHeight);
        if (i == m_pages.Current()) {
            const int w = fontMetrics().horizontalAdvance(QString::number(i + 1)) + 10;
            painter.fillRect(QRect(number.center().x() - w / 2, number.top(), w, number.height() - 2),
                             palette().color(QPalette::Highlight));
        }
        painter.drawText(number, Qt::AlignHCenter | Qt::AlignTop, QString::number(i + 1));
    }
    // Where a dragged page would go.
    if (m_bDragging) {
        const int y = int(m_nGap) * CellHeight() - verticalScrollBar()->value();
        painter.fillRect(QRect(kPad, y - 2, viewport()->width() - 2 * kPad, 4), palette().color(QPalette::Highlight));
    }
}

void CPageStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
    if (isVisible())
        Look();
}

void CPageStrip::scrollContentsBy(int, int)
{
    // Nothing is shifted: the cells take their place from the scroll bar's value, so a repaint
    // moves them.
    viewport()->update();
    Look();
}

void CPageStrip::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    UpdateScrollRange();
    m_timer.start();
    Look();
}

void CPageStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = PageAt(event->position().toPoint());
    m_pressAt = event->position().toPoint();
    m_bDragging = false;
}

void CPageStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    // Small movements still count as a click. Once a drag has begun, coming back near the start
    // does not end it.
    if (!m_bDragging && (at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_bDragging = true;
    // Near an edge the strip scrolls along.
    if (at.y() < kPad * 2)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - CellHeight() / 4);
    else if (at.y() > viewport()->height() - kPad * 2)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + CellHeight() / 4);
    // Worked out after the scrolling, because GapAt reads the bar's new value.
    m_nGap = GapAt(at.y());
    viewport()->update();
}

void CPageStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    const size_t from = *m_pressed;
    const bool dragged = m_bDragging;
    // The press is forgotten before a callback runs, so whatever that does to the strip finds no
    // drag under way.
    m_pressed.reset();
    m_bDragging = false;
    viewport()->update();
    if (!dragged) {
        if (PageAt(event->position().toPoint()) == from && m_onShowPage)
            m_onShowPage(from);
        return;
    }
    const size_t gap = GapAt(event->position().toPoint().y());
    // Gaps are counted with the page still in its place, the target without it. From page 2, gap 5
    // gives 4, while gaps 2 and 3 both give 2, which is no move.
    const size_t to = gap > from ? gap - 1 : gap;
    if (to != from && m_onMovePage)
        m_onMovePage(from, to);
}
