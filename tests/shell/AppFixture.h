// A started application (frame, view, document) on the offscreen platform,
// with every framework question answered by the test instead of a dialog.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/SurfaceImage.h"
#include "shell/InkoraApp.h"
#include "shell/InkoraDoc.h"
#include "shell/InkoraView.h"
#include "shell/MainFrm.h"

// SetUp decodes this with fromUtf8, so the literal has to reach the compiler as UTF-8.
inline const char* const kRegistryKey = "应用程序向导生成的本地应用程序";

class AppFixture : public ::testing::Test {
protected:
    struct FileQuestion {
        bool open;
        QString suggested;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings(QString::fromUtf8(kRegistryKey), QStringLiteral("Inkora")).clear();
        // Each test's own recovery files: a drawing one test leaves unsaved
        // is not offered to the next.
        ASSERT_TRUE(m_stateDir.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_stateDir.path()));
        g_pfnMessageBox = [this](QWidget*, const QString& text, BoxButtons buttons) {
            m_boxes.push_back(text);
            if (buttons == BoxButtons::Ok)
                return BoxAnswer::Ok;
            if (m_answers.empty()) {
                ADD_FAILURE() << "unexpected question: " << text.toStdString();
                return BoxAnswer::Cancel;
            }
            const BoxAnswer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        };
        g_pfnPromptFileName = [this](QWidget*, bool open, QString& name) {
            m_fileQuestions.push_back({open, name});
            if (m_fileAnswers.empty())
                return false;
            name = m_fileAnswers.front();
            m_fileAnswers.pop_front();
            return true;
        };
        StartApp({});
    }

    void TearDown() override
    {
        // The application goes first, while the hooks still work, because closing may ask
        // something. The hooks are then cleared since they hold a pointer to this fixture.
        m_app.reset();
        g_pfnMessageBox = nullptr;
        g_pfnPromptFileName = nullptr;
        g_pfnPrintDialog = nullptr;
        g_pfnPrintPreview = nullptr;
        g_pfnPageSetup = nullptr;
    }

    // (Re)starts the application with these command-line arguments. The
    // window before ended cleanly: what it left unsaved is not offered, unless
    // the test keeps its recovery files.
    void StartApp(const QStringList& arguments)
    {
        m_app.reset();
        if (!m_bKeepRecoveryFiles)
            QDir(m_stateDir.path() + QStringLiteral("/inkora")).removeRecursively();
        m_app = std::make_unique<CInkoraApp>();
        ASSERT_TRUE(m_app->InitInstance(QStringList{QStringLiteral("inkora")} + arguments));
        m_frame = m_app->GetMainWnd();
        m_doc = m_app->GetDocument();
        m_view = m_frame->GetActiveView();
        ASSERT_NE(m_view, nullptr);
        m_fresh = Canvas();
        ASSERT_FALSE(m_fresh.isNull());
    }

    // The fixed RGB888 format lets tests compare canvases, and pictures loaded from files, with
    // plain equality.
    QImage Canvas() const
    {
        return SurfaceImage(m_view->m_canvas.m_hBitmap).convertToFormat(QImage::Format_RGB888);
    }

    // A mouse stroke across the view, as the user would draw it.
    void DrawStroke(QPoint from = {60, 80}, QPoint to = {300, 200})
    {
        QTest::mousePress(m_view, Qt::LeftButton, {}, from);
        // Multiplying before dividing makes the last step land exactly on the end point. With the
        // defaults, i = 1 gives (80, 90) and i = 12 gives (300, 200).
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(m_view, from + (to - from) * i / 12);
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, to);
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // The caption as the window system shows it (the modified marker resolved).
    QString ShownTitle() const { return m_frame->windowHandle() ? m_frame->windowHandle()->title() : QString(); }

    // A failed assertion here leaves only this helper; the calling test carries on.
    void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    bool ActivateFrame()
    {
        m_frame->activateWindow();
        return QTest::qWaitForWindowActive(m_frame);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_stateDir;              // XDG_STATE_HOME: recovery files
    bool m_bKeepRecoveryFiles = false;
    std::unique_ptr<CInkoraApp> m_app;
    CMainFrame* m_frame = nullptr;
    CInkoraDoc* m_doc = nullptr;
    CInkoraView* m_view = nullptr;
    QImage m_fresh;                        // the canvas right after start-up
    std::vector<QString> m_boxes;          // texts of message boxes shown
    std::deque<BoxAnswer> m_answers;       // answers to Yes/No/Cancel questions
    std::vector<FileQuestion> m_fileQuestions;
    std::deque<QString> m_fileAnswers;     // names chosen in file dialogs
};

inline std::string Str(const QString& s)
{
    return s.toStdString();
}

// A file that cannot be opened and an empty file both give an empty array.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Average difference per colour channel of two pictures of one size (a huge
// number when their sizes differ).
inline double MeanDifference(const QImage& a, const QImage& b)
{
    // RGB32 stores each pixel as one QRgb, which the scan line casts below rely on.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Two null images have equal sizes, so the null check is what prevents a division by zero at
    // the end.
    if (x.size() != y.size() || x.isNull())
        return 1e9;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    // If every pixel differs by 30 in red alone, the result is 10.
    return sum / (3.0 * x.width() * x.height());
}
