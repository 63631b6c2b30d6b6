// Recovery files: the record of a drawing with unsaved changes, kept on disk
// while a window draws, so that a crash, a kill or a power cut loses at most
// the last moment's work.
//
// A recovery file is a drawing's ink script (it opens as an .ink drawing)
// after comment lines that name it and the file the drawing came from:
//
//   # Inkora recovery file: an unsaved drawing (it opens as an .ink drawing)
//   # file: /home/me/plan.ink                  (percent-encoded; empty: untitled)
//   # picture: /home/me/photo.jpg               (an untitled drawing's picture)
//   attach 1920 990
//   ...
//
// A document of several pages (or one written on a PDF) is kept whole, as
// its .ink file keeps it (the PDF once, then each page after a 'page' line),
// except that the page in view comes last, where new operations are
// appended; a comment line names the place it has among the pages:
//
//   # page in view: 2                          (from 1, among all the pages)
//   pdf JVBERi0x...
//   page
//   ...                                        (page 1)
//   page
//   ...                                        (page 3)
//   page
//   ...                                        (page 2, the one in view)
//
// New operations are appended as lines; anything appending cannot say (an
// undo, a redo, a stroke eraser, another drawing, another page in view, a
// page inserted, deleted or moved) rewrites the whole file through a
// temporary file renamed over it. A file cut at any byte therefore holds
// whole lines up to the cut, and reads back as the drawing up to its last
// complete operation (a stroke it ends inside is lifted at its last point).
//
// Each running window holds its file locked (flock); a file nobody holds is
// what a window that ended without saving left behind.
//
//   CRecoveryWriter writer(RecoveryFolder());
//   writer.Submit(change);                     // on its own thread
//   ...
//   writer.Discard();                          // saved: the file goes
//
//   auto orphan = CRecoveryOrphan::FindNewest(RecoveryFolder());
//   RecoveredDrawing drawing = orphan->Read();  // then Restore or Remove
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/PdfSource.h"
#include "document/RecordText.h"

class CPages;

// Where recovery files live: $XDG_STATE_HOME/inkora, else
// ~/.local/state/inkora (a relative XDG_STATE_HOME is ignored, as the base
// directory rules ask).
QString RecoveryFolder();

// What a recovery file holds.
struct RecoveredDrawing {
    enum class State {
        Drawing,   // record: the drawing up to its last complete operation, any
                   // stroke still down lifted at its last point
        Empty,     // no complete operation (cut before the first one)
        Damaged,   // not a recovery file, or a complete line that does not read
    };
    State state = State::Empty;
    QString path;            // the file the drawing came from; empty: untitled
    QString picture;         // the picture an untitled drawing began on, if any
    ParsedRecord record;     // the page in view
    // A document of several pages: every page's text in order (the one in
    // view, pages[current], is record), and the PDF they are written on, if
    // any. Empty for a drawing of one page.
    std::vector<QByteArray> pages;
    size_t current = 0;
    std::shared_ptr<const CPdfSource> pdf;
    QString error;           // for Damaged: what is wrong ("NAME:LINE: ...")
};

// Where a drawing comes from: its file, or for an untitled one the picture it
// began on (either may be empty).
struct RecoveryOrigin {
    QString path;
    QString picture;
    bool operator==(const RecoveryOrigin&) const = default;
};

// Reads the text of a recovery file (name only for messages).
RecoveredDrawing ReadRecoveryText(const QByteArray& text, const QString& name);

struct RecoveryChange;

// A page out of view handed to the writer: its text, or for a page that keeps
// its record, a copy of the record (a change that starts over) for the writer
// to put in words on its own thread.
struct RecoveryPage {
    uint64_t id = 0;
    QByteArray text;
    std::shared_ptr<RecoveryChange> record;
};

// What changed in a drawing since the last change handed to a writer. The
// writer keeps its own copy of the drawing's operations, so a change carries
// only what is new.
struct RecoveryChange {
    // The operations replace all the writer had (a new or opened drawing, or
    // the first change): ops are all of them.
    bool restart = false;
    std::vector<RecordOp> ops;              // new operations, in order
    // More operations follow in the next change: a long drawing is handed
    // over in parts, so no look at it holds the window long; the writer waits
    // for the rest before it writes.
    bool partial = false;
    // Whether each unit is hidden (undone or erased), when the units or any of
    // their flags changed (or on restart).
    bool unitsChanged = false;
    std::vector<uint8_t> unitHidden;
    // The record's notices, when there are new ones (or on restart).
    bool noticesChanged = false;
    RecordNotices notices;
    // The times of the new operations, and every pause point.
    std::vector<RecordTime> marks;
    std::vector<uint32_t> pauses;
    // The lines that end the drawing's text (its history, HistoryText).
    QByteArray history;
    // Encoded bytes of pictures that new operations draw, by picture index.
    std::vector<std::pair<uint32_t, std::shared_ptr<const std::vector<uint8_t>>>> pictures;
    RecoveryOrigin origin;

    // The document's pages, when their list, the page in view or the PDF
    // changed (or on restart): every page's id in order (none: a drawing of
    // one page), the one in view (whose record the above is), the pages out
    // of view the writer has not been given since it last started over
    // (pagesRestart: forget those it had), and the PDF's bytes.
    bool pagesChanged = false;
    bool pagesRestart = false;
    std::vector<uint64_t> pageIds;
    size_t shownPage = 0;
    std::vector<RecoveryPage> givenPages;
    QByteArray pdf;
};

// Says what changed in a record since it last looked, from outside (the
// record's listener belongs to shared boards): operations are only ever
// appended except when the drawing is replaced or cut back (a few of those
// handed over, compared again, tell), and every undo, redo or stroke eraser
// flips units' hidden flags. Costs a look at each unit and a copy of the new
// operations, at most kMaxOpsPerTake of them.
class CRecordWatch {
public:
    static constexpr size_t kMaxOpsPerTake = 32768;

    // The change since the last Take (everything, the first time, in parts of
    // maxOps); false when there is none, unless always (then a change with
    // nothing new).
    bool Take(const CInkRecord& record, const RecoveryOrigin& origin, RecoveryChange* change,
              size_t maxOps = kMaxOpsPerTake, bool always = false);
    // Forgets what was handed over: the next Take starts again.
    void Forget() { *this = CRecordWatch(); }

private:
    bool Replaced(const std::vector<RecordOp>& ops) const;

    bool m_bStarted = false;
    size_t m_nOps = 0;
    // Operations handed over, kept to see whether the record still holds them.
    std::vector<std::pair<size_t, RecordOp>> m_samples;
    std::vector<uint8_t> m_hidden;
    size_t m_nNotices = 0;
    size_t m_nPauses = 0;
    RecoveryOrigin m_origin;
};

// The same for a document of pages: the shown page's record through a
// CRecordWatch, and the list of pages beside it. A page that leaves the view
// goes over with what it gained since the last look; any other page out of
// view goes over whole when it changed since it last did (it was shown, and
// drawn on, between two looks), or when the watch starts over.
class CDocumentWatch {
public:
    bool Take(const CPages& pages, const RecoveryOrigin& origin, RecoveryChange* change);
    void Forget() { *this = CDocumentWatch(); }

private:
    bool m_bStarted = false;
    CRecordWatch m_shown;
    uint64_t m_nShownId = 0;
    std::vector<uint64_t> m_ids;
    const CPdfSource* m_pPdf = nullptr;
    std::unordered_map<uint64_t, uint64_t> m_given;   // page id -> its change stamp when handed over
};

class CRecoveryOrphan;

// One window's recovery file, written on a thread of its own. The file is made
// at the first change and stays locked while the writer lives; it is removed
// only by Discard, so a window that ends in any other way leaves it behind.
class CRecoveryWriter {
public:
    explicit CRecoveryWriter(QString folder);
    // Writes what is queued, then lets the file go (it stays on disk).
    ~CRecoveryWriter();
    CRecoveryWriter(const CRecoveryWriter&) = delete;
    CRecoveryWriter& operator=(const CRecoveryWriter&) = delete;

    // Queues a change; returns at once.
    void Submit(RecoveryChange change);
    // Queues the removal of the file (the drawing was saved or given up).
    void Discard();
    // Takes a left-behind file as this writer's own (a restored drawing goes
    // on in it): the next change rewrites it, under the same name.
    void Adopt(CRecoveryOrphan& orphan);
    // Waits until everything queued is on disk (or has failed).
    void Flush();

    // The file being written; empty while there is none.
    QString Path() const;
    // Why the last write failed; empty when it did not.
    QString LastError() const;

private:
    struct Job {
        enum Kind { Change, Discard, Adopt } kind = Change;
        RecoveryChange change;
        int fd = -1;            // Adopt: the orphan's locked descriptor
        QString path;           // Adopt: its name
    };
    struct Mirror;
    void Run();
    void Apply(Job& job, bool* rewrite);
    void WriteOut(bool rewrite);
    bool Rewrite(QString* why);
    bool AppendNew(QString* why);
    bool Reserve(QString* why);
    void Remove();

    const QString m_folder;
    mutable std::mutex m_mutex;
    // Wakes the thread: a semaphore, since telling a condition variable can
    // wait for its waiter to be scheduled, and the window's thread must not.
    std::counting_semaphore<> m_wake{0};
    std::condition_variable m_idle;   // Flush waits on it
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    QString m_path;                // guarded by m_mutex (read by Path())
    QString m_error;               // guarded by m_mutex
    // Below: the writer thread's own.
    std::unique_ptr<Mirror> m_mirror;
    int m_fd = -1;
    std::thread m_thread;
};

// A recovery file no running window holds, found at start-up; it stays locked
// (so no other window starting now takes it too) until this object goes or
// the file is adopted by a writer.
class CRecoveryOrphan {
public:
    ~CRecoveryOrphan();
    CRecoveryOrphan(const CRecoveryOrphan&) = delete;
    CRecoveryOrphan& operator=(const CRecoveryOrphan&) = delete;

    // The newest left-behind file in folder, or null. Leftover temporary files
    // of unfinished rewrites are removed on the way.
    static std::unique_ptr<CRecoveryOrphan> FindNewest(const QString& folder);

    const QString& Path() const { return m_path; }
    // When it was last written (its drawing's last change).
    const QDateTime& Written() const { return m_written; }
    RecoveredDrawing Read() const;
    // Removes the file (the user gave the drawing up, or it held nothing).
    void Remove();
    // Renames a damaged file to "damaged-..." beside it, where no later start
    // looks; false (it stays as it is) when that fails. *keptAs: its new path.
    bool KeepAside(QString* keptAs);

private:
    friend class CRecoveryWriter;
    CRecoveryOrphan(QString path, int fd, QDateTime written);
    int TakeDescriptor();

    QString m_path;
    int m_fd = -1;
    QDateTime m_written;
};
