#include "document/RecoveryFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/Operation.h"
#include "document/Pages.h"
#include "platform/SafeFile.h"

namespace {

const QByteArray kMagicLine = "# Inkora recovery file: an unsaved drawing (it opens as an .ink drawing)\n";
const QByteArray kFileField = "# file: ";
const QByteArray kPictureField = "# picture: ";
const QByteArray kShownField = "# page in view: ";
// Live files: "unsaved-*.ink"; temporaries of a rewrite add ".part-*"; files
// kept aside start "damaged-", which no start looks at again.
const QString kLivePrefix = QStringLiteral("unsaved-");
const QString kLiveSuffix = QStringLiteral(".ink");
const QString kPartInfix = QStringLiteral(".part-");
const QString kDamagedPrefix = QStringLiteral("damaged-");
// A recovery file is a drawing's script and two lines more.
constexpr qint64 kMaxFileBytes = qint64(RecordLimits::kMaxBytes) + 65536;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Header(const RecoveryOrigin& origin)
{
    return kMagicLine + kFileField + QUrl::toPercentEncoding(origin.path, "/") + '\n' + kPictureField +
           QUrl::toPercentEncoding(origin.picture, "/") + '\n';
}

// A document of several pages, or one written on a PDF, is kept as its .ink
// file keeps it; one page alone as a drawing always was.
bool SeveralPages(size_t pages, const QByteArray& pdf)
{
    return pages > 1 || !pdf.isEmpty();
}

bool WriteAll(int fd, const QByteArray& bytes, QString* why)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = SystemError(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

// The folder, made for this user alone when it is missing.
bool MakeFolder(const QString& folder, QString* why)
{
    QDir dir;
    if (dir.mkpath(folder)) {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return true;
    }
    *why = QStringLiteral("cannot make the folder %1").arg(folder);
    return false;
}

void SyncFolder(const QString& folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Whether fd (locked by us) is still the file at path: a rewrite renames a new
// file over the name, and a lock on the file it replaced says nothing.
bool StillAt(int fd, const QString& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Opens and locks path without waiting; -1 when a running window holds it
// (or it cannot be opened, or was replaced meanwhile).
int LockIfFree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillAt(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A stroke or eraser stroke the file ends inside (pressed, never lifted) ends
// at its last point, as if the pen had been lifted there: the window drew it
// that far, and the contact's next press must start a stroke of its own
// rather than join it.
void LiftOpenContacts(ParsedRecord& record)
{
    std::map<uint32_t, size_t> open;   // contact -> its stroke's last operation
    for (size_t i = 0; i < record.ops.size(); ++i) {
        const RecordOp& op = record.ops[i];
        switch (op.kind) {
        case OpKind::Down: case OpKind::Move: case OpKind::PressureMove:
        case OpKind::EraseDown: case OpKind::EraseMove:
            open[op.id] = i;
            break;
        case OpKind::Up: case OpKind::EraseUp:
            open.erase(op.id);
            break;
        default:
            break;
        }
    }
    for (const auto& [contact, last] : open) {
        const RecordOp& from = record.ops[last];
        const bool eraser = from.kind == OpKind::EraseDown || from.kind == OpKind::EraseMove;
        RecordOp up;
        up.kind = eraser ? OpKind::EraseUp : OpKind::Up;
        up.a[0] = from.a[0];
        up.a[1] = from.a[1];
        up.id = contact;
        record.ops.push_back(up);
        record.hidden.push_back(record.hidden[last]);
    }
}

} // namespace

QString RecoveryFolder()
{
    const QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return QDir(state).filePath(QStringLiteral("inkora"));
    return QDir(QFile::decodeName(qgetenv("HOME"))).filePath(QStringLiteral(".local/state/inkora"));
}

RecoveredDrawing ReadRecoveryText(const QByteArray& text, const QString& name)
{
    RecoveredDrawing drawing;
    const auto damaged = [&](const QString& error) {
        drawing.state = RecoveredDrawing::State::Damaged;
        drawing.error = error;
        return drawing;
    };
    // Only whole lines count: a cut inside a line drops that line.
    const qsizetype lastLine = text.lastIndexOf('\n');
    const QByteArray whole = text.left(lastLine + 1);
    if (!text.startsWith(kMagicLine)) {
        // Cut inside the first line: nothing was written yet.
        if (lastLine < 0 && kMagicLine.startsWith(text))
            return drawing;
        return damaged(QStringLiteral("%1:1: not an Inkora recovery file").arg(name));
    }
    const qsizetype fieldEnd = whole.indexOf('\n', kMagicLine.size());
    if (fieldEnd < 0)
        return drawing;   // cut inside the second line
    const QByteArray field = whole.mid(kMagicLine.size(), fieldEnd - kMagicLine.size());
    if (!field.startsWith(kFileField))
        return damaged(QStringLiteral("%1:2: the line naming the drawing's file is missing").arg(name));
    drawing.path = QUrl::fromPercentEncoding(field.mid(kFileField.size()));
    qsizetype body = fieldEnd + 1;
    if (whole.mid(body).startsWith(kPictureField)) {
        const qsizetype end = whole.indexOf('\n', body);
        drawing.picture = QUrl::fromPercentEncoding(whole.mid(body + kPictureField.size(), end - body - kPictureField.size()));
        body = end + 1;
    }
    // The place among the pages of the one in view, which comes last.
    std::optional<size_t> shown;
    if (whole.mid(body).startsWith(kShownField)) {
        const qsizetype end = whole.indexOf('\n', body);
        bool number = false;
        const qulonglong place = whole.mid(body + kShownField.size(), end - body - kShownField.size()).trimmed().toULongLong(&number);
        if (!number || place == 0 || place > CPages::kMaxPages) {
            const int line = int(whole.left(body).count('\n')) + 1;
            return damaged(QStringLiteral("%1:%2: the line naming the page in view does not read").arg(name).arg(line));
        }
        shown = size_t(place - 1);
        body = end + 1;
    }
    // Nothing after the header, or only comments and blank lines: nothing to restore.
    bool anyOperation = false;
    for (qsizetype at = body; at < whole.size() && !anyOperation;) {
        const qsizetype end = whole.indexOf('\n', at);
        const QByteArray line = whole.mid(at, end - at).trimmed();
        anyOperation = !line.isEmpty() && !line.startsWith('#');
        at = end + 1;
    }
    if (!anyOperation)
        return drawing;
    QString error;
    if (!shown) {
        if (!ParseRecordScript(whole, name, &drawing.record, &error))
            return damaged(error);
        LiftOpenContacts(drawing.record);
        drawing.state = RecoveredDrawing::State::Drawing;
        return drawing;
    }
    // Pages: the last one is the page in view, which a cut may end inside.
    PageTexts pages;
    if (!ParsePages(whole, name, &pages, &drawing.record, &error, &drawing.pdf, CPages::kMaxPages))
        return damaged(error);
    LiftOpenContacts(drawing.record);
    drawing.current = std::min(*shown, pages.texts.size() - 1);
    QByteArray inView = std::move(pages.texts.back());
    pages.texts.pop_back();
    pages.texts.insert(pages.texts.begin() + std::ptrdiff_t(drawing.current), std::move(inView));
    if (SeveralPages(pages.texts.size(), pages.pdf))
        drawing.pages = std::move(pages.texts);
    else
        drawing.current = 0;
    drawing.state = RecoveredDrawing::State::Drawing;
    return drawing;
}

namespace {

bool SameOp(const RecordOp& a, const RecordOp& b)
{
    return a.kind == b.kind && std::equal(a.a, a.a + 4, b.a) && a.id == b.id && a.unit == b.unit;
}

} // namespace

bool CRecordWatch::Replaced(const std::vector<RecordOp>& ops) const
{
    if (ops.size() < m_nOps || ops.empty())
        return true;
    return std::any_of(m_samples.begin(), m_samples.end(),
                       [&](const auto& sample) { return !SameOp(ops[sample.first], sample.second); });
}

bool CRecordWatch::Take(const CInkRecord& record, const RecoveryOrigin& origin, RecoveryChange* change, size_t maxOps,
                        bool always)
{
    const std::vector<RecordOp>& ops = record.Ops();
    const std::vector<RecordUnit>& units = record.Units();
    const bool restart = !m_bStarted || Replaced(ops);
    bool unitsChanged = restart || units.size() != m_hidden.size();
    for (size_t u = 0; !unitsChanged && u < units.size(); ++u)
        unitsChanged = (m_hidden[u] != 0) != units[u].hidden;
    if (!always && !restart && !unitsChanged && ops.size() == m_nOps && origin == m_origin &&
        record.Pauses().size() == m_nPauses)
        return false;

    *change = RecoveryChange();
    change->restart = restart;
    const size_t from = restart ? 0 : m_nOps;
    const size_t to = from + std::min(ops.size() - std::min(from, ops.size()), maxOps);
    change->ops.assign(ops.begin() + ptrdiff_t(from), ops.begin() + ptrdiff_t(to));
    change->partial = to < ops.size();
    if (unitsChanged) {
        m_hidden.resize(units.size());
        for (size_t u = 0; u < units.size(); ++u)
            m_hidden[u] = units[u].hidden ? 1 : 0;
        change->unitsChanged = true;
        change->unitHidden = m_hidden;
    }
    if (restart || record.Notices().size() != m_nNotices) {
        change->noticesChanged = true;
        change->notices = record.Notices();
        m_nNotices = record.Notices().size();
    }
    const auto& marks = record.Times().Marks();
    auto mark = std::lower_bound(marks.begin(), marks.end(), from,
                                 [](const RecordTime& m, size_t op) { return m.op < op; });
    for (; mark != marks.end() && mark->op < to; ++mark)
        change->marks.push_back(*mark);
    change->pauses = record.Pauses();
    m_nPauses = record.Pauses().size();
    change->history = HistoryText(record);
    // Pictures are few and stay as they are: their bytes are copied once, as
    // the operation that draws one is new.
    const auto& pictures = record.Pictures();
    for (const RecordOp& op : change->ops) {
        if ((op.kind == OpKind::Picture || op.kind == OpKind::Image) && op.id < pictures.size())
            change->pictures.emplace_back(op.id, std::make_shared<const std::vector<uint8_t>>(pictures[op.id].encoded));
    }
    change->origin = origin;
    m_bStarted = true;
    m_nOps = to;
    m_origin = origin;
    // The first, the last and a few between.
    constexpr size_t kSamples = 8;
    m_samples.clear();
    for (size_t i = 0; i < kSamples && to > 0; ++i) {
        const size_t at = i + 1 == kSamples ? to - 1 : to * i / kSamples;
        m_samples.emplace_back(at, ops[at]);
    }
    return true;
}

bool CDocumentWatch::Take(const CPages& pages, const RecoveryOrigin& origin, RecoveryChange* change)
{
    std::vector<uint64_t> ids(pages.Count());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = pages.PageId(i);
    const size_t shown = pages.Current();
    const uint64_t shownId = ids[shown];
    const bool restart = !m_bStarted;
    if (restart)
        m_given.clear();
    std::vector<RecoveryPage> given;
    const auto give = [&](size_t index, CRecordWatch& watch) {
        RecoveryPage page;
        page.id = ids[index];
        if (const CInkRecord* record = pages.PageRecord(index)) {
            page.record = std::make_shared<RecoveryChange>();
            watch.Take(*record, origin, page.record.get(), SIZE_MAX, true);
        } else {
            page.text = pages.KeptText(index);
        }
        m_given[page.id] = pages.PageChanged(index);
        given.push_back(std::move(page));
    };
    if (!restart && shownId != m_nShownId) {
        // The page that left the view: what it gained since the last look
        // goes with it, and the writer keeps it as text from then on.
        const auto left = std::find(ids.begin(), ids.end(), m_nShownId);
        if (left != ids.end())
            give(size_t(left - ids.begin()), m_shown);
    }
    if (restart || shownId != m_nShownId) {
        m_shown.Forget();
        m_nShownId = shownId;
    }
    // Pages gone from the list are forgotten (one whose deletion is undone
    // comes back as new); the shown one is followed by its record.
    std::vector<uint64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    std::erase_if(m_given, [&](const auto& entry) {
        return entry.first == shownId || !std::binary_search(sorted.begin(), sorted.end(), entry.first);
    });
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto known = m_given.find(ids[i]);
        if (i == shown || (known != m_given.end() && known->second == pages.PageChanged(i)))
            continue;
        CRecordWatch whole;
        give(i, whole);
    }
    const bool listChanged = restart || ids != m_ids || pages.Pdf() != m_pPdf || !given.empty();
    if (!m_shown.Take(*pages.PageRecord(shown), origin, change, CRecordWatch::kMaxOpsPerTake, listChanged))
        return false;
    m_bStarted = true;
    if (!listChanged)
        return true;
    change->pagesChanged = true;
    change->pagesRestart = restart;
    change->pageIds = ids;
    change->shownPage = shown;
    change->givenPages = std::move(given);
    if (pages.Pdf())
        change->pdf = pages.Pdf()->Bytes();
    m_ids = std::move(ids);
    m_pPdf = pages.Pdf();
    return true;
}

// The drawing as the writer knows it: every operation handed to it, the
// units' hidden flags, and the pictures; and how much of it is on disk.
struct CRecoveryWriter::Mirror {
    std::vector<RecordOp> ops;
    std::vector<uint8_t> unitHidden;
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> pictures;
    QByteArray header;                        // names where the drawing comes from
    size_t written = 0;                       // operations in the file
    std::vector<uint8_t> writtenHidden;       // the flags they were written with
    QByteArray writtenHeader;
    bool any = false;                         // a change arrived since the last discard
    bool partial = false;                     // the rest of the last change is to come

    bool Hidden(const RecordOp& op) const { return op.unit != kNoUnit && op.unit < unitHidden.size() && unitHidden[op.unit]; }
    const std::vector<uint8_t>* Picture(const RecordOp& op) const
    {
        return (op.kind == OpKind::Picture || op.kind == OpKind::Image) && op.id < pictures.size() ? pictures[op.id].get()
                                                                                                    : nullptr;
    }
    RecordNotices notices;
    QByteArray history;                       // the lines after the operations
    size_t writtenHistory = 0;                // bytes of them at the file's end
    bool historyWritten = false;              // ... and whether they are history's now
    CScriptLines lines;                       // as far as the file goes
    CRecordTimes times;
    std::vector<uint32_t> pauses;
    CTimingLines timing{times, pauses};       // as far as the file goes
    void Line(QByteArray& text, size_t i)
    {
        timing.Append(text, i);
        lines.Append(text, ops[i], Hidden(ops[i]), Picture(ops[i]), notices);
    }
    // The drawing's text from its first operation (lines and timing then
    // stand at its end).
    void AllLines(QByteArray& text)
    {
        lines = CScriptLines();
        timing.Restart();
        for (size_t i = 0; i < ops.size(); ++i)
            Line(text, i);
        timing.Append(text, ops.size());
        text += history;
    }
    // Takes what the change says of the drawing.
    void Take(RecoveryChange& c)
    {
        if (c.restart) {
            ops.clear();
            times.Clear();
            pictures.clear();
            unitHidden.clear();
            written = 0;
        }
        ops.insert(ops.end(), c.ops.begin(), c.ops.end());
        for (const RecordTime& mark : c.marks)
            times.Note(mark.op, mark.ms);
        pauses = std::move(c.pauses);
        for (auto& [index, bytes] : c.pictures) {
            if (index >= pictures.size())
                pictures.resize(size_t(index) + 1);
            pictures[index] = std::move(bytes);
        }
        if (c.unitsChanged)
            unitHidden = std::move(c.unitHidden);
        if (c.noticesChanged)
            notices = std::move(c.notices);
        historyWritten = historyWritten && c.history == history;
        history = std::move(c.history);
    }

    // A document of several pages: the page this mirror is (the one in
    // view), every page in order, the text of each of the others, and the
    // PDF they are written on with its line.
    uint64_t id = 0;
    std::vector<uint64_t> pageIds;
    size_t shownPage = 0;
    std::unordered_map<uint64_t, QByteArray> pageTexts;
    QByteArray pdf, pdfLine;
    bool Several() const { return SeveralPages(pageIds.size(), pdf); }
    void TakePages(RecoveryChange& c);
    // What comes before the page in view: the PDF, and the other pages.
    std::vector<QByteArray> Before() const;
};

void CRecoveryWriter::Mirror::TakePages(RecoveryChange& c)
{
    if (c.pagesRestart)
        pageTexts.clear();
    for (RecoveryPage& page : c.givenPages) {
        if (!page.record) {
            pageTexts[page.id] = std::move(page.text);
            continue;
        }
        // The page that left the view is this mirror's, a change more;
        // any other comes whole.
        QByteArray text;
        if (page.id == id && !page.record->restart) {
            Take(*page.record);
            AllLines(text);
        } else {
            Mirror whole;
            whole.Take(*page.record);
            whole.AllLines(text);
        }
        pageTexts[page.id] = std::move(text);
    }
    pageIds = std::move(c.pageIds);
    shownPage = std::min(c.shownPage, pageIds.empty() ? 0 : pageIds.size() - 1);
    id = pageIds.empty() ? 0 : pageIds[shownPage];
    std::erase_if(pageTexts, [&](const auto& entry) {
        return entry.first == id || std::find(pageIds.begin(), pageIds.end(), entry.first) == pageIds.end();
    });
    if (c.pdf.isEmpty()) {
        pdf.clear();
        pdfLine.clear();
    } else if (c.pdf.constData() != pdf.constData() && c.pdf != pdf) {
        pdf = std::move(c.pdf);
        InkCommand line;
        line.op = OpKind::Pdf;
        line.data = pdf;
        pdfLine = "# the PDF its pages are written on\n";
        AppendOpLine(pdfLine, line, OpNumbers::Drawing);
    }
}

std::vector<QByteArray> CRecoveryWriter::Mirror::Before() const
{
    std::vector<QByteArray> parts;
    if (!Several())
        return parts;
    parts.push_back("# Inkora drawing of several pages: each 'page' line starts one, a drawing of its own\n");
    if (!pdfLine.isEmpty())
        parts.push_back(pdfLine);
    for (size_t i = 0; i < pageIds.size(); ++i) {
        if (i == shownPage)
            continue;
        const auto text = pageTexts.find(pageIds[i]);
        if (text == pageTexts.end())
            continue;   // never: each was handed over when it left the view
        parts.push_back("page\n");
        parts.push_back(text->second);
        if (!text->second.endsWith('\n'))
            parts.push_back("\n");
    }
    parts.push_back("page\n");
    return parts;
}

CRecoveryWriter::CRecoveryWriter(QString folder) : m_folder(std::move(folder)), m_mirror(std::make_unique<Mirror>())
{
    m_thread = std::thread([this] { Run(); });
}

CRecoveryWriter::~CRecoveryWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.release();
    m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);   // the lock goes with it; the file stays
}

void CRecoveryWriter::Submit(RecoveryChange change)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Job job;
        job.change = std::move(change);
        m_jobs.push_back(std::move(job));
    }
    m_wake.release();
}

void CRecoveryWriter::Discard()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Job job;
        job.kind = Job::Discard;
        m_jobs.push_back(std::move(job));
    }
    m_wake.release();
}

void CRecoveryWriter::Adopt(CRecoveryOrphan& orphan)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Job job;
        job.kind = Job::Adopt;
        job.path = orphan.Path();
        job.fd = orphan.TakeDescriptor();
        m_jobs.push_back(std::move(job));
    }
    m_wake.release();
}

void CRecoveryWriter::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

QString CRecoveryWriter::Path() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

QString CRecoveryWriter::LastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void CRecoveryWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_stop && m_jobs.empty()) {
            lock.unlock();
            m_wake.acquire();
            lock.lock();
        }
        if (m_jobs.empty())
            return;   // stopped, with nothing left to write
        // Everything queued at once: a burst of changes is one write.
        std::deque<Job> jobs;
        jobs.swap(m_jobs);
        m_busy = true;
        lock.unlock();
        bool rewrite = false;
        for (Job& job : jobs) {
            if (job.kind == Job::Discard) {
                Remove();   // what came before it need not be written
                rewrite = false;
            } else {
                Apply(job, &rewrite);
            }
        }
        WriteOut(rewrite);
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}

void CRecoveryWriter::Apply(Job& job, bool* rewrite)
{
    Mirror& m = *m_mirror;
    if (job.kind == Job::Adopt) {
        if (m_fd >= 0) {
            ::unlink(QFile::encodeName(m_path).constData());
            ::close(m_fd);
        }
        m_fd = job.fd;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_path = job.path;
        *rewrite = true;
        m.written = 0;
        return;
    }
    RecoveryChange& c = job.change;
    // The pages first: the page that left the view is the one the mirror
    // followed until now.
    if (c.pagesChanged) {
        m.TakePages(c);
        *rewrite = true;
    }
    *rewrite = *rewrite || c.restart;
    m.any = true;
    m.Take(c);
    m.header = Header(c.origin);
    if (m.Several())
        m.header += kShownField + QByteArray::number(qulonglong(m.shownPage + 1)) + '\n';
    m.partial = c.partial;
}

void CRecoveryWriter::WriteOut(bool rewrite)
{
    Mirror& m = *m_mirror;
    if (!m.any || m.partial)
        return;
    // An append must not change what is on disk already: an operation written
    // visible that is hidden now, or a new file name, takes a rewrite.
    if (!rewrite) {
        const size_t common = std::min(m.writtenHidden.size(), m.unitHidden.size());
        rewrite = m_fd < 0 || m.header != m.writtenHeader || m.written > m.ops.size() ||
                  !std::equal(m.writtenHidden.begin(), m.writtenHidden.begin() + common, m.unitHidden.begin());
        // A unit that has gone (the record was cut back) also rewrites.
        rewrite = rewrite || m.unitHidden.size() < m.writtenHidden.size();
    }
    // A pause point at the end is a line more; one taken away (the record
    // was cut back before it) takes a rewrite.
    rewrite = rewrite || m.timing.PausesWritten() > m.pauses.size();
    if (!rewrite && m.written == m.ops.size() && m.historyWritten && m.timing.PausesWritten() == m.pauses.size())
        return;
    QString why;
    const bool ok = rewrite ? Rewrite(&why) : AppendNew(&why);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = ok ? QString() : why;
    if (!ok)
        m.writtenHeader.clear();   // a failed write may leave a cut line: rewrite next
}

bool CRecoveryWriter::Reserve(QString* why)
{
    if (!MakeFolder(m_folder, why))
        return false;
    // A name no other file has, made in one step: a left-behind file of the
    // same process number from before a restart is never taken over.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0; n < 1000; ++n) {
        const QString path = QDir(m_folder).filePath(
            QStringLiteral("%1%2-%3-%4%5").arg(kLivePrefix, stamp).arg(::getpid()).arg(n).arg(kLiveSuffix));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *why = SystemError(errno);
            return false;
        }
        ::flock(fd, LOCK_EX);   // a new file: nobody else holds it
        m_fd = fd;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_path = path;
        return true;
    }
    *why = QStringLiteral("no free file name in %1").arg(m_folder);
    return false;
}

bool CRecoveryWriter::Rewrite(QString* why)
{
    Mirror& m = *m_mirror;
    if (m_fd < 0 && !Reserve(why))
        return false;
    // The pages before the one in view are written as they are held, not
    // gathered into one text first.
    std::vector<QByteArray> parts = m.Before();
    parts.insert(parts.begin(), m.header);
    QByteArray text;
    m.AllLines(text);
    parts.push_back(std::move(text));
    // The new file is locked before it takes the name, so the name never
    // stands for a file nobody holds.
    const QString path = Path();
    const QString part = path + kPartInfix + QString::number(::getpid());
    const QByteArray partName = QFile::encodeName(part);
    ::unlink(partName.constData());
    const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0) {
        *why = SystemError(errno);
        return false;
    }
    ::flock(fd, LOCK_EX);
    bool wrote = true;
    for (const QByteArray& part : parts)
        wrote = wrote && WriteAll(fd, part, why);
    if (!wrote || ::fsync(fd) != 0 ||
        ::rename(partName.constData(), QFile::encodeName(path).constData()) != 0) {
        if (why->isEmpty())
            *why = SystemError(errno);
        ::unlink(partName.constData());
        ::close(fd);
        return false;
    }
    SyncFolder(m_folder);
    ::close(m_fd);
    m_fd = fd;
    m.written = m.ops.size();
    m.writtenHidden = m.unitHidden;
    m.writtenHeader = m.header;
    m.writtenHistory = size_t(m.history.size());
    m.historyWritten = true;
    return true;
}

bool CRecoveryWriter::AppendNew(QString* why)
{
    Mirror& m = *m_mirror;
    QByteArray text;
    for (size_t i = m.written; i < m.ops.size(); ++i)
        m.Line(text, i);
    m.timing.Append(text, m.ops.size());
    text += m.history;
    // The history lines end the file: the new operations go in their place,
    // and the history (as it is now) after them.
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    const off_t keep = end - off_t(m.writtenHistory);
    if (end < 0 || keep < 0 || (m.writtenHistory > 0 && ::ftruncate(m_fd, keep) != 0) || !WriteAll(m_fd, text, why)
        || ::fdatasync(m_fd) != 0) {
        if (why->isEmpty())
            *why = SystemError(errno);
        return false;
    }
    m.written = m.ops.size();
    m.writtenHidden = m.unitHidden;
    m.writtenHistory = size_t(m.history.size());
    m.historyWritten = true;
    return true;
}

void CRecoveryWriter::Remove()
{
    if (m_fd >= 0) {
        // Removed while still locked, so no starting window reads it half-gone.
        ::unlink(QFile::encodeName(Path()).constData());
        ::close(m_fd);
        m_fd = -1;
    }
    // The drawing is kept: the next change writes it whole into a new file,
    // from here, so the window hands over only what is new.
    Mirror& m = *m_mirror;
    m.any = false;
    m.written = 0;
    m.writtenHidden.clear();
    m.writtenHeader.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path.clear();
    m_error.clear();
}

CRecoveryOrphan::CRecoveryOrphan(QString path, int fd, QDateTime written)
    : m_path(std::move(path)), m_fd(fd), m_written(std::move(written))
{
}

CRecoveryOrphan::~CRecoveryOrphan()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int CRecoveryOrphan::TakeDescriptor()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::unique_ptr<CRecoveryOrphan> CRecoveryOrphan::FindNewest(const QString& folder)
{
    const QDir dir(folder);
    std::unique_ptr<CRecoveryOrphan> newest;
    const QFileInfoList files = dir.entryInfoList({kLivePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        const QString name = info.fileName();
        if (name.contains(kPartInfix)) {
            // The temporary of a rewrite that never finished: the file it was
            // to replace still holds the drawing.
            const int fd = LockIfFree(path);
            if (fd >= 0) {
                ::unlink(QFile::encodeName(path).constData());
                ::close(fd);
            }
            continue;
        }
        if (!name.endsWith(kLiveSuffix))
            continue;
        const int fd = LockIfFree(path);
        if (fd < 0)
            continue;
        struct stat st {};
        ::fstat(fd, &st);
        const QDateTime written = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
        if (!newest || written > newest->m_written)
            newest.reset(new CRecoveryOrphan(path, fd, written));
        else
            ::close(fd);
    }
    return newest;
}

RecoveredDrawing CRecoveryOrphan::Read() const
{
    QByteArray text;
    QString why;
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) < 0 || !ReadToEnd(m_fd, kMaxFileBytes, &text, &why)) {
        RecoveredDrawing drawing;
        drawing.state = RecoveredDrawing::State::Damaged;
        drawing.error = QStringLiteral("%1: %2").arg(m_path, why.isEmpty() ? QStringLiteral("cannot be read") : why);
        return drawing;
    }
    return ReadRecoveryText(text, m_path);
}

void CRecoveryOrphan::Remove()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool CRecoveryOrphan::KeepAside(QString* keptAs)
{
    const QFileInfo info(m_path);
    QString target = info.dir().filePath(kDamagedPrefix + info.fileName());
    // Never over another kept file.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = info.dir().filePath(QStringLiteral("%1%2-%3").arg(kDamagedPrefix).arg(n).arg(info.fileName()));
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    *keptAs = target;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    return true;
}
