#include "shell/MainFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "document/RecordText.h"
#include "document/ScaledReplay.h"
#include "platform/SurfaceImage.h"
#include "shell/Autosave.h"
#include "shell/BoardSession.h"
#include "shell/InkoraApp.h"
#include "shell/InkoraDoc.h"
#include "shell/InkoraView.h"
#include "shell/LockKeys.h"
#include "shell/PenToolBar.h"
#include "shell/ToolStatusPane.h"
#include "shell/Strings.h"

const UINT indicators[4] = {0, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

namespace {

constexpr UINT ID_SEPARATOR = 0;
constexpr int kRecentFileCount = 4;
// How often the idle update refreshes command states and indicators.
constexpr int kIdleUpdateMs = 250;

// Menu IDR_MAINFRAME. An item's text may carry, after a tab, the keys shown
// for it and its mnemonic: "新建\tCtrl+N(&N)". The texts are the source texts
// of the translations (context "Menu"), looked up as the menu is built.
struct MenuItem {
    UINT id;
    const char* text;
};
struct Popup {
    const char* title;
    std::vector<MenuItem> items;
};
const Popup kMenu[] = {
    {QT_TRANSLATE_NOOP("Menu", "文件(&F)"),
     {{ID_FILE_NEW, QT_TRANSLATE_NOOP("Menu", "新建\tCtrl+N(&N)")},
      {ID_FILE_OPEN, QT_TRANSLATE_NOOP("Menu", "打开...\tCtrl+O(&O)")},
      {ID_FILE_SAVE, QT_TRANSLATE_NOOP("Menu", "保存\tCtrl+S(&S)")},
      {ID_FILE_SAVE_AS, QT_TRANSLATE_NOOP("Menu", "另存为(&A)...")},
      {ID_FILE_EXPORT, QT_TRANSLATE_NOOP("Menu", "导出图片(&E)...")},
      {ID_FILE_EXPORT_REPLAY, QT_TRANSLATE_NOOP("Menu", "导出回放(&Y)...")},
      {ID_FILE_EXPORT_PDF, QT_TRANSLATE_NOOP("Menu", "导出 PDF(&D)...")},
      {ID_SEPARATOR, nullptr},
      {ID_FILE_PRINT, QT_TRANSLATE_NOOP("Menu", "打印...\tCtrl+P(&P)")},
      {ID_FILE_PRINT_PREVIEW, QT_TRANSLATE_NOOP("Menu", "打印预览(&V)")},
      {ID_FILE_PRINT_SETUP, QT_TRANSLATE_NOOP("Menu", "打印设置(&R)...")},
      {ID_SEPARATOR, nullptr},
      {ID_FILE_BOARD, QT_TRANSLATE_NOOP("Menu", "共享画板(&B)...")},
      {ID_SEPARATOR, nullptr},
      {ID_FILE_MRU_FILE1, QT_TRANSLATE_NOOP("Menu", "最近的文件")},
      {ID_SEPARATOR, nullptr},
      {ID_APP_EXIT, QT_TRANSLATE_NOOP("Menu", "退出(&X)")}}},
    {QT_TRANSLATE_NOOP("Menu", "编辑(&E)"),
     {{ID_EDIT_UNDO, QT_TRANSLATE_NOOP("Menu", "撤销\tCtrl+Z(&U)")},
      {ID_EDIT_REDO, QT_TRANSLATE_NOOP("Menu", "重做\tCtrl+Y(&R)")},
      {ID_SEPARATOR, nullptr},
      {ID_EDIT_CUT, QT_TRANSLATE_NOOP("Menu", "剪切\tCtrl+X(&T)")},
      {ID_EDIT_COPY, QT_TRANSLATE_NOOP("Menu", "复制\tCtrl+C(&C)")},
      {ID_EDIT_PASTE, QT_TRANSLATE_NOOP("Menu", "粘贴\tCtrl+V(&P)")},
      {ID_SELECTION_DUPLICATE, QT_TRANSLATE_NOOP("Menu", "创建副本\tCtrl+D(&D)")},
      {ID_SELECTION_DELETE, QT_TRANSLATE_NOOP("Menu", "删除\tDel(&L)")},
      {ID_SELECT_ALL, QT_TRANSLATE_NOOP("Menu", "全选\tCtrl+A(&A)")},
      {ID_SEPARATOR, nullptr},
      {ID_EDIT_INSERT_PAUSE, QT_TRANSLATE_NOOP("Menu", "插入暂停点\tCtrl+Shift+P(&I)")}}},
    {QT_TRANSLATE_NOOP("Menu", "视图(&V)"),
     {{ID_VIEW_TOOLBAR, QT_TRANSLATE_NOOP("Menu", "工具栏(&T)")},
      {ID_VIEW_PEN_TOOLBAR, QT_TRANSLATE_NOOP("Menu", "颜色和线宽(&C)")},
      {ID_VIEW_STATUS_BAR, QT_TRANSLATE_NOOP("Menu", "状态栏(&S)")},
      {ID_SEPARATOR, nullptr},
      {ID_VIEW_ZOOM_IN, QT_TRANSLATE_NOOP("Menu", "放大(&I)")},
      {ID_VIEW_ZOOM_OUT, QT_TRANSLATE_NOOP("Menu", "缩小(&O)")},
      {ID_VIEW_ZOOM_FIT, QT_TRANSLATE_NOOP("Menu", "整个画布(&W)")},
      {ID_VIEW_ZOOM_100, QT_TRANSLATE_NOOP("Menu", "100 %(&1)")},
      {ID_SEPARATOR, nullptr},
      {ID_VIEW_FULL_SCREEN, QT_TRANSLATE_NOOP("Menu", "全屏(&F)")},
      {ID_VIEW_REPLAY, QT_TRANSLATE_NOOP("Menu", "回放\tCtrl+R(&R)")},
      {ID_SEPARATOR, nullptr},
      {ID_TOUCH_ALL_DRAW, QT_TRANSLATE_NOOP("Menu", "所有手指书写(&A)")},
      {ID_TOUCH_TWO_FINGER_NAV, QT_TRANSLATE_NOOP("Menu", "双指移动缩放(&G)")},
      {ID_TOUCH_PEN_DRAWS, QT_TRANSLATE_NOOP("Menu", "手写笔书写(&P)")},
      // Pages of the document.
      {ID_SEPARATOR, nullptr},
      {ID_PAGE_PREV, QT_TRANSLATE_NOOP("Menu", "上一页\tPgUp(&U)")},
      {ID_PAGE_NEXT, QT_TRANSLATE_NOOP("Menu", "下一页\tPgDn(&D)")},
      {ID_PAGE_INSERT, QT_TRANSLATE_NOOP("Menu", "插入页\tCtrl+Shift+N(&N)")},
      {ID_PAGE_DELETE, QT_TRANSLATE_NOOP("Menu", "删除页(&X)")},
      {ID_PAGE_MOVE_UP, QT_TRANSLATE_NOOP("Menu", "页面前移(&B)")},
      {ID_PAGE_MOVE_DOWN, QT_TRANSLATE_NOOP("Menu", "页面后移(&L)")},
      {ID_VIEW_PAGE_STRIP, QT_TRANSLATE_NOOP("Menu", "页面缩略图(&H)")},
      {ID_SEPARATOR, nullptr},
      {ID_PAPER_FIRST, QT_TRANSLATE_NOOP("Menu", "空白纸(&K)")},
      {ID_PAPER_FIRST + 1, QT_TRANSLATE_NOOP("Menu", "横线纸(&R)")},
      {ID_PAPER_FIRST + 2, QT_TRANSLATE_NOOP("Menu", "方格纸(&Q)")},
      {ID_PAPER_FIRST + 3, QT_TRANSLATE_NOOP("Menu", "点阵纸(&Y)")}}},
    {QT_TRANSLATE_NOOP("Menu", "菜单(&M)"),
     {{ID_PEN, QT_TRANSLATE_NOOP("Menu", "画笔")},
      {ID_BRUSH, QT_TRANSLATE_NOOP("Menu", "毛笔")},
      {ID_HIGHLIGHTER, QT_TRANSLATE_NOOP("Menu", "荧光笔")},
      {ID_WATERPEN, QT_TRANSLATE_NOOP("Menu", "水笔")},
      {ID_LINE, QT_TRANSLATE_NOOP("Menu", "直线")},
      {ID_ERASER, QT_TRANSLATE_NOOP("Menu", "橡皮擦")},
      {ID_STROKE_ERASER, QT_TRANSLATE_NOOP("Menu", "笔画橡皮擦")},
      {ID_SELECT, QT_TRANSLATE_NOOP("Menu", "选择")},
      {ID_SET_WIDTH, QT_TRANSLATE_NOOP("Menu", "设置线宽")},
      {ID_SET_COLOR, QT_TRANSLATE_NOOP("Menu", "设置颜色")},
      {ID_SET_BKCOLOR, QT_TRANSLATE_NOOP("Menu", "设置背景颜色")},
      {ID_ERASE_ALL, QT_TRANSLATE_NOOP("Menu", "擦除所有")},
      {ID_MOUSE_MODE, QT_TRANSLATE_NOOP("Menu", "鼠标模式")}}},
    {QT_TRANSLATE_NOOP("Menu", "源代码获取(&H)"), {{ID_APP_ABOUT, QT_TRANSLATE_NOOP("Menu", "购买方式(&A)...")}}},
};

// Toolbar IDR_MAINFRAME: the buttons take the strip's pictures in order.
const UINT kToolbarButtons[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_CUT, ID_EDIT_COPY,
    ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_APP_ABOUT, ID_PEN, ID_BRUSH,
    ID_HIGHLIGHTER, ID_WATERPEN, ID_LINE, ID_SET_WIDTH, ID_SET_COLOR, ID_SET_BKCOLOR,
    ID_SEPARATOR, ID_EDIT_UNDO, ID_EDIT_REDO, ID_SEPARATOR, ID_ERASER, ID_STROKE_ERASER,
};
// After them: the selection tool, a picture of its own.
// After the strip's buttons: the two zoom buttons, pictures of their own.
const UINT kZoomButtons[] = {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT};
// Then the page before and the next, arrows of their own.
const UINT kPageButtons[] = {ID_PAGE_PREV, ID_PAGE_NEXT};
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;
// The strip's background colour, which becomes the toolbar's own.
constexpr QRgb kButtonFace = qRgb(192, 192, 192);

// Accelerators IDR_MAINFRAME; a command's first key is the one its menu shows.
struct Accelerator {
    QKeyCombination key;
    UINT id;
};
const Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
    {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_Y, ID_EDIT_REDO},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, ID_EDIT_REDO},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_P, ID_EDIT_INSERT_PAUSE},
    {Qt::CTRL | Qt::Key_R, ID_VIEW_REPLAY},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    // Zoom: Ctrl+= and Ctrl++ (the same key with or without Shift), Ctrl+-,
    // and Ctrl+0 for the whole canvas.
    {Qt::CTRL | Qt::Key_Equal, ID_VIEW_ZOOM_IN},
    {Qt::CTRL | Qt::Key_Plus, ID_VIEW_ZOOM_IN},
    {Qt::CTRL | Qt::Key_Minus, ID_VIEW_ZOOM_OUT},
    {Qt::CTRL | Qt::Key_0, ID_VIEW_ZOOM_FIT},
    {Qt::CTRL | Qt::Key_1, ID_VIEW_ZOOM_100},
    // The tools, one key each, and the width a step at a time.
    {QKeyCombination(Qt::Key_P), ID_PEN},
    {QKeyCombination(Qt::Key_B), ID_BRUSH},
    {QKeyCombination(Qt::Key_H), ID_HIGHLIGHTER},
    {QKeyCombination(Qt::Key_W), ID_WATERPEN},
    {QKeyCombination(Qt::Key_L), ID_LINE},
    {QKeyCombination(Qt::Key_E), ID_ERASER},
    {Qt::SHIFT | Qt::Key_E, ID_STROKE_ERASER},
    {QKeyCombination(Qt::Key_BracketLeft), ID_WIDTH_DOWN},
    {QKeyCombination(Qt::Key_BracketRight), ID_WIDTH_UP},
    {Qt::CTRL | Qt::Key_Q, ID_APP_EXIT},
    {QKeyCombination(Qt::Key_F11), ID_VIEW_FULL_SCREEN},
    {QKeyCombination(Qt::Key_Escape), ID_VIEW_LEAVE_FULL_SCREEN},
    // The selection tool, and what the selected ink does.
    {QKeyCombination(Qt::Key_S), ID_SELECT},
    {Qt::CTRL | Qt::Key_A, ID_SELECT_ALL},
    {QKeyCombination(Qt::Key_Delete), ID_SELECTION_DELETE},
    {Qt::CTRL | Qt::Key_D, ID_SELECTION_DUPLICATE},
    {QKeyCombination(Qt::Key_Left), ID_NUDGE_LEFT},
    {QKeyCombination(Qt::Key_Right), ID_NUDGE_RIGHT},
    {QKeyCombination(Qt::Key_Up), ID_NUDGE_UP},
    {QKeyCombination(Qt::Key_Down), ID_NUDGE_DOWN},
    {Qt::SHIFT | Qt::Key_Left, ID_NUDGE_FAR_FIRST},
    {Qt::SHIFT | Qt::Key_Right, ID_NUDGE_FAR_FIRST + 1},
    {Qt::SHIFT | Qt::Key_Up, ID_NUDGE_FAR_FIRST + 2},
    {Qt::SHIFT | Qt::Key_Down, ID_NUDGE_FAR_FIRST + 3},
    // Pages.
    {QKeyCombination(Qt::Key_PageUp), ID_PAGE_PREV},
    {QKeyCombination(Qt::Key_PageDown), ID_PAGE_NEXT},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_N, ID_PAGE_INSERT},
};

QList<QKeySequence> KeysOf(UINT id)
{
    QList<QKeySequence> keys;
    for (const Accelerator& a : kAccelerators) {
        if (a.id == id)
            keys.append(QKeySequence(a.key));
    }
    return keys;
}

// "新建\tCtrl+N(&N)" becomes the label "新建(&N)"; the keys come from the
// accelerator table, which names the same ones.
QString MenuLabel(const char* text)
{
    const QString full = QCoreApplication::translate("Menu", text);
    const qsizetype tab = full.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return full;
    const QString keysPart = full.mid(tab + 1);
    const qsizetype mnemonic = keysPart.indexOf(QStringLiteral("(&"));
    return full.left(tab) + (mnemonic < 0 ? QString() : keysPart.mid(mnemonic));
}

// A tooltip: the command's name and, where it has one, its key.
QString ToolTipWithKeys(const QString& name, const QList<QKeySequence>& keys)
{
    if (name.isEmpty() || keys.isEmpty())
        return name;
    return QStringLiteral("%1 (%2)").arg(name, keys.first().toString(QKeySequence::NativeText));
}

// A menu label without its mnemonic and dots: "打开...(&O)" is "打开".
QString PlainName(QString label)
{
    const qsizetype mnemonic = label.indexOf(QStringLiteral("(&"));
    if (mnemonic >= 0)
        label = label.left(mnemonic);
    label.remove(QStringLiteral("..."));
    label.remove(QLatin1Char('&'));
    return label.trimmed();
}

// The zoom buttons: a magnifying glass with a plus or a minus.
QIcon ZoomButtonImage(bool in)
{
    QImage image(kButtonWidth, kButtonHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 10), QPointF(14, 13.5));
    painter.setPen(QPen(Qt::black, 1.2));
    painter.drawLine(QPointF(3.8, 6), QPointF(8.2, 6));
    if (in)
        painter.drawLine(QPointF(6, 3.8), QPointF(6, 8.2));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// A dashed rectangle with a handle at its corner.
QIcon SelectButtonImage()
{
    QImage image(kButtonWidth, kButtonHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPen dashes(Qt::black, 1, Qt::DashLine);
    dashes.setDashPattern({2, 2});
    painter.setPen(dashes);
    painter.drawRect(QRectF(1.5, 1.5, 11, 10));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(10.5, 9.5, 4, 4));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// The page buttons: a sheet with an arrow up (the page before) or down.
QIcon PageButtonImage(bool next)
{
    QImage image(kButtonWidth, kButtonHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(2.5, 0.5, 10, 14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 160));
    const QPointF up[3] = {{7.5, 3}, {11, 8}, {4, 8}};
    const QPointF down[3] = {{7.5, 12}, {11, 7}, {4, 7}};
    painter.drawPolygon(next ? down : up, 3);
    painter.setBrush(QColor(0, 0, 160));
    painter.drawRect(next ? QRectF(6, 3, 3, 4) : QRectF(6, 8, 3, 4));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// A page as large as target allows with its shape kept, at its top-left:
// its record replayed at the printer's resolution (dpi), within the limits of
// PrintReplayScale, so ink is as sharp as the sheet takes it and as the
// screen shows it, and drawn without loss.
void PrintPage(QPainter& painter, const ParsedRecord& page, const CPdfSource* pdf, const QRect& target, int dpi)
{
    const QSize canvas = FinalCanvasSize(page);
    if (canvas.isEmpty() || target.isEmpty())
        return;
    const QSizeF size = QSizeF(canvas).scaled(QSizeF(target.size()), Qt::KeepAspectRatio);
    ScaledReplay how;
    how.scale = PrintReplayScale(canvas, size.width() / canvas.width(), dpi);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas replayed;
    if (!ReplayAtScale(page, pdf, how, replayed, dc))
        return;
    const QImage picture(replayed.m_pBits, replayed.m_nWidth, replayed.m_nHeight, replayed.m_nStride,
                         QImage::Format_BGR888);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(QRectF(QPointF(target.topLeft()), size), picture);
    painter.restore();
}

QIcon ButtonImage(const QImage& strip, int index)
{
    QImage image = strip.copy(index * kButtonWidth, 0, kButtonWidth, kButtonHeight)
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == kButtonFace)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

// The document's way to the view's canvas.
class CViewCanvasAccess : public CCanvasAccess, private CDrawingListener {
public:
    CViewCanvasAccess(CInkoraView* view, CInkoraDoc* doc) : m_pView(view), m_pDoc(doc)
    {
        m_pView->m_drawing.AddListener(this);
    }
    ~CViewCanvasAccess() override { m_pView->m_drawing.RemoveListener(this); }

    // The document's: any page's changes and the page list's.
    uint64_t Revision() const override { return m_pView->m_pages.Revision(); }
    QByteArray GetDocumentScript() const override { return m_pView->m_pages.Script(); }
    size_t PageCount() const override { return m_pView->m_pages.Count(); }
    size_t CurrentPage() const override { return m_pView->m_pages.Current(); }
    void AdoptPages(std::vector<QByteArray> pages, size_t current, std::shared_ptr<const CPdfSource> pdf) override
    {
        m_pView->AdoptPages(std::move(pages), current, std::move(pdf));
    }

    QImage GetCanvasPicture() const override
    {
        // The view of the surface is only read here; the copy is our own.
        const QImage surface = SurfaceImage(m_pView->m_canvas.m_hBitmap);
        return surface.convertToFormat(QImage::Format_RGB888);
    }

    void ResetCanvas() override { m_pView->OnInitialUpdate(); }

    bool PutPicture(const QImage& picture) override
    {
        if (picture.isNull())
            return true;
        if (!m_pView->HoldCanvasSize(picture.size()))
            return false;
        QImage surface = SurfaceImage(m_pView->m_canvas.m_hBitmap);
        if (surface.isNull())
            return false;
        {
            // Through the record, so the picture is part of the drawing (and of
            // the background the eraser restores).
            RecordPicture part;
            if (!RecordPictureFromImage(picture, &part))
                return false;
            m_pView->m_drawing.Picture(std::move(part), ChangeOrigin::Open);
            m_pView->m_drawing.TakeChanged();
        }
        m_pView->SurfaceChanged(QRect(QPoint(0, 0), picture.size()).intersected(surface.rect()));
        m_pView->ShowNewDrawing();
        return true;
    }

    QByteArray GetRecordScript() const override { return RecordToScript(m_pView->m_drawing.Record()); }
    void LoadRecord(const ParsedRecord& parsed) override
    {
        m_pView->LoadDrawing(parsed);
        m_pView->ShowNewDrawing();
    }
    const CDrawing* Drawing() const override { return &m_pView->m_drawing; }
    void TakeDrawing(CDrawing& opened) override
    {
        m_pView->TakeDrawing(opened);
        m_pView->ShowNewDrawing();
    }

private:
    // Whatever changed the drawing, from wherever, the document learns it
    // has changes (or, for a new or opened drawing, that it starts here).
    void OnRevision(uint64_t, ChangeOrigin origin) override { m_pDoc->DrawingChanged(origin == ChangeOrigin::Open); }

    CInkoraView* m_pView;
    CInkoraDoc* m_pDoc;
};

} // namespace

CMainFrame::CMainFrame(CInkoraApp* app, CInkoraDoc* doc) : m_pApp(app), m_pDoc(doc)
{
    MapCommand(ID_VIEW_TOOLBAR, [this] { OnViewToolbar(); });
    MapCommand(ID_VIEW_STATUS_BAR, [this] { OnViewStatusBar(); });
    // Printing would be the view's; it lives here, beside the printer the
    // application keeps, and draws through the view.
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    MapCommand(ID_FILE_PRINT_DIRECT, [this] {
        if (m_pView)
            PrintCanvas(m_pApp->GetPrinter());
    });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    MapCommand(ID_FILE_EXPORT_PDF, [this] { OnFileExportPdf(); });
    MapCommand(ID_FILE_BOARD, [this] { OnFileBoard(); });
    MapCommand(ID_VIEW_PEN_TOOLBAR, [this] { m_pPenToolBar->setVisible(m_pPenToolBar->isHidden()); });
    MapCommand(ID_VIEW_PAGE_STRIP, [this] { OnViewPageStrip(); });
    MapCommand(ID_VIEW_FULL_SCREEN, [this] { OnViewFullScreen(!isFullScreen()); });
    MapReplayCommands();
    MapCommand(ID_VIEW_LEAVE_FULL_SCREEN, [this] {
        if (m_pView && m_pView->HasSelection())
            m_pView->DropSelection();
        else
            OnViewFullScreen(false);
    });
    // The swatches and presets set what the colour and width dialogs set.
    for (UINT i = 0; i < UINT(kSwatchCount); ++i) {
        MapCommand(ID_COLOR_SWATCH_FIRST + i, [this, i] {
            if (m_pView && m_pPenToolBar)
                m_pView->SetPenColor(m_pPenToolBar->Swatches()[i]);
        });
    }
    for (UINT i = 0; i < UINT(kPresetCount); ++i) {
        MapCommand(ID_WIDTH_PRESET_FIRST + i, [this, i] {
            if (m_pView)
                m_pView->SetPenWidth(WidthPresets()[i]);
        });
    }
    // The toolbar's own menu of bars is not part of this program.
    setContextMenuPolicy(Qt::NoContextMenu);
}

CMainFrame::~CMainFrame()
{
    m_idleTimer.stop();
    if (m_pDoc) {
        m_pDoc->SetCanvasAccess(nullptr);
        m_pDoc->m_onChanged = nullptr;
    }
}

int CMainFrame::OnCreate()
{
    // The client: the view, and the menu.
    m_pView = new CInkoraView(this);
    setCentralWidget(m_pView);
    m_pCanvasAccess = std::make_unique<CViewCanvasAccess>(m_pView, m_pDoc);
    m_pDoc->SetCanvasAccess(m_pCanvasAccess.get());
    m_pAutosave = std::make_unique<CAutosave>(this);
    m_pDoc->m_onChanged = [this] {
        OnUpdateFrameTitle();
        m_pAutosave->Check();   // saved, or a new drawing: the recovery file goes at once
    };
    m_router.SetTargets({m_pView, m_pDoc, this, m_pApp});
    CreateMenus();

    if (!CreateToolBar() || !CreateStatusBar())
        return -1;
    CreatePageStrip();

    // Docking on every side, starting at the top.
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    addToolBar(Qt::TopToolBarArea, m_pPenToolBar);

    connect(&m_idleTimer, &QTimer::timeout, this, &CMainFrame::OnUpdateCmdUI);
    m_idleTimer.start(kIdleUpdateMs);
    OnUpdateCmdUI();
    OnUpdateFrameTitle();

    // Maximised before the view first measures itself. Without a window
    // manager nobody acts on the request, so the size is set as well.
    if (QScreen* s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
    return 0;
}

QAction* CMainFrame::MakeAction(UINT id, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setData(id);
    const CommandPrompt prompt = GetCommandPrompt(id);
    action->setStatusTip(prompt.status);
    action->setShortcuts(KeysOf(id));
    // Every button names its command and its key; the prompt's tooltip part
    // where it has one, the menu's word otherwise.
    action->setToolTip(ToolTipWithKeys(prompt.tip.isEmpty() ? PlainName(text) : prompt.tip, action->shortcuts()));
    action->setIconVisibleInMenu(false);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // Keys work whether or not a menu or the toolbar shows the command.
    addAction(action);
    m_actions[id] = action;
    return action;
}

void CMainFrame::CreateMenus()
{
    for (const Popup& popup : kMenu) {
        QMenu* menu = menuBar()->addMenu(QCoreApplication::translate("Menu", popup.title));
        m_menus.push_back(menu);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::OnUpdateCmdUI);
        for (const MenuItem& item : popup.items) {
            if (item.id == ID_SEPARATOR) {
                menu->addSeparator();
            } else if (item.id == ID_FILE_MRU_FILE1) {
                // Stands for the recent files while there are none.
                m_pRecentPlaceholder = new QAction(QCoreApplication::translate("Menu", item.text), this);
                m_pRecentPlaceholder->setData(item.id);
                m_pRecentPlaceholder->setStatusTip(GetCommandPrompt(item.id).status);
                m_pRecentPlaceholder->setEnabled(false);
                menu->addAction(m_pRecentPlaceholder);
            } else {
                menu->addAction(MakeAction(item.id, MenuLabel(item.text)));
            }
        }
    }
    m_actions[ID_VIEW_TOOLBAR]->setCheckable(true);
    m_actions[ID_VIEW_STATUS_BAR]->setCheckable(true);
    m_actions[ID_VIEW_PEN_TOOLBAR]->setCheckable(true);
    m_actions[ID_VIEW_FULL_SCREEN]->setCheckable(true);
    // The paper of the shown page: one of four, marked.
    auto* papers = new QActionGroup(this);
    for (UINT id = ID_PAPER_FIRST; id < ID_PAPER_FIRST + 4; ++id) {
        m_actions[id]->setCheckable(true);
        papers->addAction(m_actions[id]);
    }
    // The touch modes: one of three, marked.
    auto* touchModes = new QActionGroup(this);
    for (UINT id : {ID_TOUCH_ALL_DRAW, ID_TOUCH_TWO_FINGER_NAV, ID_TOUCH_PEN_DRAWS}) {
        m_actions[id]->setCheckable(true);
        touchModes->addAction(m_actions[id]);
    }
    // Commands reached only by keys or the toolbar.
    for (UINT id : {ID_NEXT_PANE, ID_PREV_PANE, ID_WIDTH_DOWN, ID_WIDTH_UP, ID_VIEW_LEAVE_FULL_SCREEN,
                    ID_NUDGE_LEFT, ID_NUDGE_RIGHT, ID_NUDGE_UP, ID_NUDGE_DOWN, ID_NUDGE_FAR_FIRST,
                    ID_NUDGE_FAR_FIRST + 1, ID_NUDGE_FAR_FIRST + 2, ID_NUDGE_FAR_FIRST + 3})
        MakeAction(id, GetCommandPrompt(id).tip);
}

bool CMainFrame::CreateToolBar()
{
    const QImage strip(QStringLiteral(":/toolbar.png"));
    if (strip.isNull())
        return false;
    m_wndToolBar = new QToolBar(QCoreApplication::translate("Menu", "工具栏"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setIconSize(QSize(kButtonWidth, kButtonHeight));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    int image = 0;
    for (UINT id : kToolbarButtons) {
        if (id == ID_SEPARATOR) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* action = m_actions.at(id);
        action->setIcon(ButtonImage(strip, image++));
        m_wndToolBar->addAction(action);
        // Commands whose prompt has no tooltip part show no tooltip (Qt would
        // otherwise fall back on the action's text).
        if (QWidget* button = m_wndToolBar->widgetForAction(action))
            button->installEventFilter(this);
    }
    m_actions.at(ID_SELECT)->setIcon(SelectButtonImage());
    m_wndToolBar->addAction(m_actions.at(ID_SELECT));
    m_wndToolBar->addSeparator();
    for (UINT id : kZoomButtons) {
        QAction* action = m_actions.at(id);
        action->setIcon(ZoomButtonImage(id == ID_VIEW_ZOOM_IN));
        m_wndToolBar->addAction(action);
    }
    m_wndToolBar->addSeparator();
    for (UINT id : kPageButtons) {
        QAction* action = m_actions.at(id);
        action->setIcon(PageButtonImage(id == ID_PAGE_NEXT));
        m_wndToolBar->addAction(action);
    }
    connect(m_wndToolBar, &QToolBar::visibilityChanged, this, &CMainFrame::OnUpdateCmdUI);

    // The colour and width toolbar, below the first.
    m_pPenToolBar = new CPenToolBar(LoadSwatches(QSettings()), this);
    m_pPenToolBar->m_onCommand = [this](UINT id) { OnCommand(id); };
    connect(m_pPenToolBar, &QToolBar::visibilityChanged, this, &CMainFrame::OnUpdateCmdUI);
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new QStatusBar(this);
    setStatusBar(m_wndStatusBar);
    // The message pane: the idle text, covered by command prompts while one
    // is shown.
    m_pMessagePane = new QLabel(LoadString(AFX_IDS_IDLEMESSAGE), m_wndStatusBar);
    m_wndStatusBar->addWidget(m_pMessagePane, 1);
    // The zoom, before the lock keys: "100%".
    m_pZoomPane = new QLabel(m_pView ? m_pView->ZoomText() : QStringLiteral("100%"), m_wndStatusBar);
    m_pZoomPane->setFrameShape(QFrame::Panel);
    m_pZoomPane->setFrameShadow(QFrame::Sunken);
    m_pZoomPane->setAlignment(Qt::AlignCenter);
    m_pZoomPane->setMinimumWidth(m_pZoomPane->fontMetrics().horizontalAdvance(QStringLiteral("8888%")) + 12);
    // The tool, its colour and width, before the zoom.
    m_pToolPane = new CToolStatusPane(m_wndStatusBar);
    m_wndStatusBar->addPermanentWidget(m_pToolPane);
    // The page shown and how many there are: "第 3 / 12 页".
    m_pPagePane = new QLabel(m_pView ? m_pView->PageText() : QString(), m_wndStatusBar);
    m_pPagePane->setFrameShape(QFrame::Panel);
    m_pPagePane->setFrameShadow(QFrame::Sunken);
    m_pPagePane->setAlignment(Qt::AlignCenter);
    m_wndStatusBar->addPermanentWidget(m_pPagePane);
    m_wndStatusBar->addPermanentWidget(m_pZoomPane);
    if (m_pView) {
        m_pView->m_onZoomChanged = [this] { m_pZoomPane->setText(m_pView->ZoomText()); };
        m_pView->m_onHistoryChanged = [this] { OnUpdateCmdUI(); };
        m_pView->m_onPagesChanged = [this] {
            m_pPagePane->setText(m_pView->PageText());
            OnUpdateCmdUI();
        };
    }
    // The shared board and its state, shown only while on one.
    m_pBoardPane = new QLabel(m_wndStatusBar);
    m_pBoardPane->setFrameShape(QFrame::Panel);
    m_pBoardPane->setFrameShadow(QFrame::Sunken);
    m_pBoardPane->hide();
    m_wndStatusBar->addPermanentWidget(m_pBoardPane);
    for (int i = 0; i < 3; ++i) {
        const QString text = LoadString(indicators[i + 1]);
        auto* pane = new QLabel(text, m_wndStatusBar);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // A pane keeps its width while its key is off and its text blank.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 12);
        m_wndStatusBar->addPermanentWidget(pane);
        m_pIndicators[i] = pane;
    }
    return true;
}

void CMainFrame::InitialUpdateFrame()
{
    if (layout())
        layout()->activate();
    m_pView->OnInitialUpdate();
    ActivateFrame();
    OnUpdateFrameTitle();
    UpdateToolsAtHand();
}

void CMainFrame::ActivateFrame()
{
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

QAction* CMainFrame::GetCommandAction(UINT id) const
{
    if (id == ID_FILE_MRU_FILE1 && m_recentActions.empty())
        return m_pRecentPlaceholder;
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kRecentFileCount) {
        const size_t index = id - ID_FILE_MRU_FILE1;
        return index < m_recentActions.size() ? m_recentActions[index] : nullptr;
    }
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

QMenu* CMainFrame::GetMenu(int index) const
{
    return index >= 0 && size_t(index) < m_menus.size() ? m_menus[size_t(index)] : nullptr;
}

void CMainFrame::OnCommand(UINT id)
{
    if (!LetRunDuringReplay(id))
        return;
    // New only erases, but that still throws the drawing away: offer to save
    // it first, as starting a new document would.
    if (id == ID_FILE_NEW && !m_pDoc->SaveModified())
        return;
    // A new drawing is this machine's own: it leaves a shared board.
    if (id == ID_FILE_NEW)
        LeaveBoard();
    // What a command changes in the drawing, the document learns from the
    // drawing's revision.
    m_router.Execute(id);
    // A new drawing is a new, untitled document: the next Save asks for a name.
    if (id == ID_FILE_NEW)
        m_pDoc->OnNewDocument();
    OnUpdateCmdUI();
}

void CMainFrame::OnUpdateCmdUI()
{
    for (const auto& [id, action] : m_actions) {
        if (id == ID_VIEW_TOOLBAR) {
            action->setChecked(!m_wndToolBar->isHidden());
        } else if (id == ID_VIEW_STATUS_BAR) {
            action->setChecked(!m_wndStatusBar->isHidden());
        } else {
            const bool enabled = m_router.IsEnabled(id) && !HeldByReplay(id);
            if (action->isEnabled() != enabled)
                action->setEnabled(enabled);
        }
    }
    UpdateRecentFileMenu();
    UpdateIndicators();
    UpdateToolsAtHand();
    if (m_pView && m_pPagePane && m_pPagePane->text() != m_pView->PageText())
        m_pPagePane->setText(m_pView->PageText());
}

void CMainFrame::UpdateToolsAtHand()
{
    if (m_actions.count(ID_VIEW_PEN_TOOLBAR))
        m_actions[ID_VIEW_PEN_TOOLBAR]->setChecked(m_pPenToolBar && !m_pPenToolBar->isHidden());
    if (m_actions.count(ID_VIEW_FULL_SCREEN))
        m_actions[ID_VIEW_FULL_SCREEN]->setChecked(isFullScreen());
    if (!m_pView)
        return;
    const TouchMode mode = m_pView->GetTouchMode();
    m_actions[ID_TOUCH_ALL_DRAW]->setChecked(mode == TouchMode::AllFingersDraw);
    m_actions[ID_TOUCH_TWO_FINGER_NAV]->setChecked(mode == TouchMode::TwoFingersNavigate);
    m_actions[ID_TOUCH_PEN_DRAWS]->setChecked(mode == TouchMode::PenDraws);
    if (QAction* paper = GetCommandAction(ID_PAPER_FIRST + UINT(m_pView->PaperKind())))
        paper->setChecked(true);
    const COLORREF color = m_pView->GetPenColor();
    const int width = m_pView->GetPenWidth();
    if (m_pPenToolBar)
        m_pPenToolBar->Sync(color, width);
    if (m_pToolPane)
        m_pToolPane->Show(m_pView->ToolName(), color, width);
}

bool CMainFrame::IsCommandEnabled(UINT id) const
{
    // Esc drops the selection, else leaves full screen, and does nothing otherwise.
    if (id == ID_VIEW_LEAVE_FULL_SCREEN)
        return isFullScreen() || (m_pView && m_pView->HasSelection());
    return true;
}

void CMainFrame::OnViewFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on) {
        m_bMaximisedBeforeFullScreen = isMaximized();
        showFullScreen();
    } else if (m_bMaximisedBeforeFullScreen) {
        showMaximized();
    } else {
        showNormal();
    }
}

void CMainFrame::UpdateRecentFileMenu()
{
    const CRecentFileList* list = m_pApp->GetRecentFileList();
    QStringList files;
    for (int i = 0; list && i < list->GetSize() && i < kRecentFileCount; ++i)
        files.append((*list)[i]);
    if (files == m_recentShown && !m_menus.empty())
        return;
    m_recentShown = files;
    QMenu* fileMenu = m_menus.front();
    for (QAction* action : m_recentActions) {
        fileMenu->removeAction(action);
        delete action;
    }
    m_recentActions.clear();
    for (int i = 0; i < files.size(); ++i) {
        QString name = list->GetDisplayName(i);
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), this);
        const UINT id = ID_FILE_MRU_FILE1 + UINT(i);
        action->setData(id);
        action->setStatusTip(GetCommandPrompt(id).status);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        fileMenu->insertAction(m_pRecentPlaceholder, action);
        m_recentActions.push_back(action);
    }
    m_pRecentPlaceholder->setVisible(files.isEmpty());
}

void CMainFrame::UpdateIndicators()
{
    const LockKey keys[3] = {LockKey::Caps, LockKey::Num, LockKey::Scroll};
    for (int i = 0; i < 3; ++i) {
        // Shown only while the key is known to be on: a platform that cannot
        // read the lights leaves the panes blank rather than claim them lit.
        const int state = GetLockKeyState(keys[i]);
        const QString text = state == 1 ? LoadString(indicators[i + 1]) : QString();
        if (m_pIndicators[i]->text() != text)
            m_pIndicators[i]->setText(text);
    }
}

void CMainFrame::OnUpdateFrameTitle()
{
    // "[*]" marks where the modified sign goes; one in the name itself is kept.
    QString title = m_pDoc->GetTitle();
    // A board window says which board it draws on.
    if (m_pBoard)
        title = FrameworkText::TitleOnBoard(title, QString::fromStdString(m_pBoard->Address().name));
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title + QStringLiteral("[*] - ") + m_pApp->GetAppName());
    setWindowModified(m_pDoc->IsModified());
}

void CMainFrame::OnViewToolbar()
{
    m_wndToolBar->setVisible(m_wndToolBar->isHidden());
}

void CMainFrame::OnViewStatusBar()
{
    m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
}

bool CMainFrame::PrintCanvas(QPrinter& printer)
{
    if (!m_pView)
        return false;
    // Every page, or the range the print dialog chose (counted from 1).
    const CPages& pages = m_pView->m_pages;
    size_t first = 0, last = pages.Count() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::min(size_t(printer.fromPage()) - 1, last);
        if (printer.toPage() >= printer.fromPage())
            last = std::min(size_t(printer.toPage()) - 1, last);
    }
    QPainter painter;
    for (size_t index = first; index <= last; ++index) {
        // Texts of pages were checked when they were made; one that does not
        // read prints as an empty sheet.
        ParsedRecord page;
        QString why;
        if (!ParseRecordScript(pages.PageScript(index), QStringLiteral("page %1").arg(index + 1), &page, &why))
            page = ParsedRecord();
        const QSize canvas = FinalCanvasSize(page);
        // Each sheet turned the way its page is shaped.
        printer.setPageOrientation(canvas.width() > canvas.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (!painter.isActive() ? !painter.begin(&printer) : !printer.newPage()) {
            if (!painter.isActive()) {
                AfxMessageBox(FrameworkText::PrintFailed());
                return false;
            }
            painter.end();
            return false;
        }
        // The painter's origin is the printable area's top-left; the
        // device's size is that area's.
        PrintPage(painter, page, pages.Pdf(), QRect(0, 0, printer.width(), printer.height()), printer.resolution());
    }
    return painter.end();
}

void CMainFrame::OnFilePrint()
{
    QPrinter& printer = m_pApp->GetPrinter();
    printer.setDocName(m_pDoc->GetTitle());
    // The dialog offers the document's pages, all of them at first.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(1, int(m_pView ? m_pView->m_pages.Count() : 1));
    if (AfxPrintDialog(printer))
        PrintCanvas(printer);
}

void CMainFrame::OnFilePrintPreview()
{
    QPrinter& printer = m_pApp->GetPrinter();
    printer.setDocName(m_pDoc->GetTitle());
    printer.setPrintRange(QPrinter::AllPages);   // the preview shows every page
    AfxPrintPreview(printer, [this](QPrinter& target) { PrintCanvas(target); });
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_pDoc->SaveModified()) {
        m_pAutosave->Discard();   // saved or given up: nothing left to recover
        event->accept();
    }
    else
        event->ignore();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* button = qobject_cast<QToolButton*>(watched);
        const QAction* action = button ? button->defaultAction() : nullptr;
        if (action && action->toolTip().isEmpty())
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
