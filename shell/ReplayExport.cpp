/*
 * Asks for the settings of a replay video and writes it behind a progress dialog. AskVideoOptions
 * fills a VideoOptions, which ExportReplayWithProgress takes along with the record. The writer
 * calls back as it goes, and that one callback both moves the bar and carries a cancel back to the
 * writer.
 */
#include "shell/ReplayExport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFormLayout>
#include <QProgressDialog>
#include <QSpinBox>

std::function<bool(QWidget*, VideoOptions&)> g_pfnAskVideoOptions;

bool AskVideoOptions(QWidget* parent, VideoOptions& options)
{
    // A function set here answers in place of the dialog, and its result is returned as it is.
    if (g_pfnAskVideoOptions)
        return g_pfnAskVideoOptions(parent, options);
    QDialog dialog(parent);
    dialog.setWindowTitle(QCoreApplication::translate("ReplayExport", "导出回放"));
    auto* form = new QFormLayout(&dialog);
    auto* fps = new QSpinBox(&dialog);
    fps->setRange(VideoOptions::kMinFps, VideoOptions::kMaxFps);
    fps->setValue(options.fps);
    form->addRow(QCoreApplication::translate("ReplayExport", "每秒帧数："), fps);
    auto* speed = new QComboBox(&dialog);
    for (double s : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0})
        speed->addItem(QStringLiteral("%1x").arg(s), s);
    // Opens at 1x whatever options.speed holds; of the incoming options only fps is shown.
    speed->setCurrentIndex(2);
    form->addRow(QCoreApplication::translate("ReplayExport", "速度："), speed);
    auto* size = new QComboBox(&dialog);
    size->addItem(QCoreApplication::translate("ReplayExport", "缩小到 1920 x 1080 以内"), true);
    size->addItem(QCoreApplication::translate("ReplayExport", "画布大小（最大 3840 x 2160）"), false);
    form->addRow(QCoreApplication::translate("ReplayExport", "大小："), size);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("ReplayExport", "导出"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("ReplayExport", "取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Options are written only after Ok, so a cancelled dialog leaves the caller's values as they
    // were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.fps = fps->value();
    options.speed = speed->currentData().toDouble();
    options.fit = size->currentData().toBool();
    return true;
}

bool ExportReplayWithProgress(QWidget* parent, const CInkRecord& record, const ReplayOptions& replayOptions,
                              const QString& path, const VideoOptions& options, QString* error)
{
    CReplay replay(record, replayOptions);
    // Planned here for the number of frames, the bar's upper end.
    const VideoPlan plan = PlanVideo(replay, VideoKind::WebM, options);
    QProgressDialog progress(QCoreApplication::translate("ReplayExport", "正在导出回放..."),
                             QCoreApplication::translate("ReplayExport", "取消"), 0, int(plan.frames), parent);
    progress.setWindowModality(Qt::WindowModal);
    // Short exports finish without the dialog appearing.
    progress.setMinimumDuration(300);
    const bool written = WriteReplayVideo(
        replay, path, options,
        [&](size_t done, size_t) {
            progress.setValue(int(done));   // lets the dialog paint and take Cancel
            // False asks the writer to stop.
            return !progress.wasCanceled();
        },
        error);
    // Closes the dialog on each outcome, also when writing ended before the last frame.
    progress.reset();
    return written;
}
