#include "shell/Autosave.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include "document/RecoveryFile.h"
#include "shell/InkoraApp.h"
#include "shell/InkoraDoc.h"
#include "shell/InkoraView.h"
#include "shell/MainFrm.h"
#include "shell/MessageBox.h"

namespace {

QString AskToRestore(const QDateTime& written)
{
    return QCoreApplication::translate("Autosave", "是否恢复 %1 时未保存的绘图？")
        .arg(written.toString(QStringLiteral("HH:mm")));
}

QString RecoveryDamaged(const QString& keptAs, const QString& error)
{
    return QCoreApplication::translate("Autosave", "未保存的绘图的恢复文件已损坏，无法恢复。它已保留为“%1”。\n%2")
        .arg(QDir::toNativeSeparators(keptAs), error);
}

QString RecoveryUnreadable(const QString& path, const QString& error)
{
    return QCoreApplication::translate("Autosave", "未保存的绘图的恢复文件“%1”已损坏，无法恢复，也无法移开；它保持原样。\n%2")
        .arg(QDir::toNativeSeparators(path), error);
}

} // namespace

BoxAnswer RunRestoreBox(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner);
    QPushButton* restore = box.addButton(QCoreApplication::translate("Autosave", "恢复(&R)"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QCoreApplication::translate("Autosave", "放弃(&D)"), QMessageBox::DestructiveRole);
    box.setDefaultButton(restore);
    FitMessageBox(box);
    box.exec();
    if (box.clickedButton() == restore)
        return BoxAnswer::Yes;
    return box.clickedButton() == discard ? BoxAnswer::No : BoxAnswer::Cancel;
}

CAutosave::CAutosave(CMainFrame* frame) : m_pFrame(frame), m_writer(std::make_unique<CRecoveryWriter>(RecoveryFolder()))
{
    connect(&m_timer, &QTimer::timeout, this, &CAutosave::Check);
    m_timer.start(kCheckMs);
}

CAutosave::~CAutosave()
{
    m_timer.stop();
}

void CAutosave::Check()
{
    const CInkoraDoc* doc = m_pFrame->GetActiveDocument();
    const CInkoraView* view = m_pFrame->GetActiveView();
    // A shared board keeps its work in its stream and its offline queue.
    if (!doc || !view || m_pFrame->GetBoard() || !doc->IsModified()) {
        Discard();
        return;
    }
    RecoveryChange change;
    if (!m_watch.Take(view->m_pages, {doc->GetPathName(), doc->GetSourcePicture()}, &change))
        return;
    const bool partial = change.partial;
    m_writer->Submit(std::move(change));
    m_bFile = true;
    // A long drawing crosses over in parts, one per turn of the event loop,
    // so the window answers between them.
    if (partial)
        QTimer::singleShot(0, this, &CAutosave::Check);
}

void CAutosave::Discard()
{
    // Whatever comes next (a saved drawing drawn on, another one opened)
    // starts over: the watch never mistakes one drawing for another.
    if (m_bFile)
        m_writer->Discard();
    m_bFile = false;
    m_watch.Forget();
}
bool CAutosave::OfferRecovery()
{
    const QString folder = RecoveryFolder();
    while (std::unique_ptr<CRecoveryOrphan> orphan = CRecoveryOrphan::FindNewest(folder)) {
        RecoveredDrawing drawing = orphan->Read();
        switch (drawing.state) {
        case RecoveredDrawing::State::Empty:
            orphan->Remove();   // cut before its first operation: it holds nothing
            continue;
        case RecoveredDrawing::State::Damaged: {
            QString keptAs;
            if (orphan->KeepAside(&keptAs)) {
                AfxMessageBox(RecoveryDamaged(keptAs, drawing.error));
                continue;
            }
            AfxMessageBox(RecoveryUnreadable(orphan->Path(), drawing.error));
            return false;   // offered again at the next start
        }
        case RecoveredDrawing::State::Drawing:
            break;
        }
        switch (AfxMessageBox(AskToRestore(orphan->Written()), BoxButtons::RestoreDiscard)) {
        case BoxAnswer::Yes: {
            CInkoraDoc* doc = m_pFrame->GetActiveDocument();
            CInkoraView* view = m_pFrame->GetActiveView();
            view->LoadDrawing(drawing.record);
            // Every page, in its order, with the one that was in view shown.
            if (!drawing.pages.empty())
                view->AdoptPages(std::move(drawing.pages), drawing.current, std::move(drawing.pdf));
            if (!drawing.path.isEmpty())
                doc->SetPathName(drawing.path, FALSE);
            else if (!drawing.picture.isEmpty())
                doc->SetSourcePicture(drawing.picture);
            else
                doc->OnNewDocument();
            // The restored drawing goes on in the same file.
            m_writer->Adopt(*orphan);
            m_watch.Forget();
            m_bFile = true;
            doc->SetModifiedFlag(TRUE);
            Check();
            return true;
        }
        case BoxAnswer::No:
            orphan->Remove();
            continue;
        default:
            return false;   // closed without an answer: kept for the next start
        }
    }
    return false;
}

void CAutosave::Flush()
{
    m_writer->Flush();
}

QString CAutosave::FilePath() const
{
    return m_writer->Path();
}
