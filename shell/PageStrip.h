// The page strip: a thumbnail of every page of the document beside the view,
// the page in view framed. A click on a thumbnail turns to that page; a drag
// moves it (the frame makes that a step of the document, as the page move
// commands are).
//
// Thumbnails are made only for the pages in sight, and kept: the shown page
// and the pages that keep their canvas are scaled from its pixels (copied on
// the window's thread, scaled on the strip's own), the others replayed from
// their text there (a page that is its PDF page alone is that page rendered
// at the thumbnail's size). A thumbnail is made again when its page changed
// since (CPages::PageChanged), but never from the shown page while a contact
// draws on it. A 500-page PDF costs the few pages in sight.
//
//   CPageStrip strip(view.m_pages);
//   strip.m_onShowPage = [&](size_t page) { view.ShowPage(page); };
//   strip.m_onMovePage = [&](size_t from, size_t to) { view.MovePage(from, to); };
//   strip.PagesChanged();            // after any change of the pages
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class CPages;

class CPageStrip : public QAbstractScrollArea {
public:
    // The thumbnail's box, logical pixels (a page is fitted into it).
    static constexpr int kBox = 112;
    // Thumbnails kept at most (about 35 KB each at one device pixel a pixel).
    static constexpr size_t kMaxKept = 256;
    // How often the pages in sight are looked at for thumbnails to make.
    static constexpr int kLookMs = 250;
    // The shown page's thumbnail is made again at most this often while it changes.
    static constexpr int kShownEveryMs = 1000;

    explicit CPageStrip(const CPages& pages, QWidget* parent = nullptr);
    ~CPageStrip() override;

    // The pages, the page in view or their order changed.
    void PagesChanged();

    std::function<void(size_t)> m_onShowPage;
    std::function<void(size_t from, size_t to)> m_onMovePage;
    // True while a contact draws: the shown page's thumbnail waits.
    std::function<bool()> m_isBusy;

    // The place of page index's cell, in the strip's viewport.
    QRect CellRect(size_t index) const;
    // Whether page index has a thumbnail as it is now.
    bool HasThumbnail(size_t index) const;
    QImage Thumbnail(size_t index) const;
    // Tests: looks at the pages in sight now, and waits until every
    // thumbnail asked for is made.
    void LookNow();
    void WaitForThumbnails();
    // Thumbnails made by replaying or rendering a page's text, all told.
    size_t Replays() const { return m_nReplays; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Kept {
        QImage image;
        uint64_t stamp = 0;     // the page's change stamp it shows
        uint64_t usedAt = 0;    // last painted (which go first past kMaxKept)
    };
    class Maker;

    int CellHeight() const;
    int Scale() const;
    // Pages [first, last) at least partly in sight.
    std::pair<size_t, size_t> InSight() const;
    std::optional<size_t> PageAt(QPoint at) const;
    // The gap a drag at y would drop into: 0 before the first page, Count() after the last.
    size_t GapAt(int y) const;
    void Look();
    void Made(uint64_t id, uint64_t stamp, QImage image, bool replayed);
    void Trim();
    void UpdateScrollRange();

    const CPages& m_pages;
    std::unique_ptr<Maker> m_maker;
    std::unordered_map<uint64_t, Kept> m_kept;              // by page id
    std::unordered_map<uint64_t, uint64_t> m_asked;          // page id -> stamp asked for
    std::unordered_map<uint64_t, QSize> m_sizes;             // canvas sizes of pages, by id
    uint64_t m_nPaints = 0;
    size_t m_nReplays = 0;
    QTimer m_timer;
    QElapsedTimer m_shownCopied;
    // A press on a thumbnail, and the drag it became.
    std::optional<size_t> m_pressed;
    QPoint m_pressAt;
    bool m_bDragging = false;
    size_t m_nGap = 0;
};
