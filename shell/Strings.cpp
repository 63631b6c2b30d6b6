/*
 * Looks up the program's visible texts by numeric id and translates them at the moment they are
 * asked for. LoadString searches Table, which is filled on its first use from kStrings and the
 * recent-file range; GetCommandPrompt and GetDocString then cut LoadString's result at its line
 * breaks. NoticeLines and the FrameworkText functions go round the table and hand their own source
 * texts to QCoreApplication::translate, under the contexts "Notice" and "FrameworkText". The
 * context and the exact source text together form the key of a translation, so changing either
 * detaches it.
 */
#include "shell/Strings.h"

#include <QCoreApplication>
#include <QStringList>

#include <map>

namespace {

// One row of the table. The text is a string literal, which lives as long as the program, so Table
// can keep the bare pointer.
struct Entry {
    UINT id;
    const char* text;
};

// Status-bar prompt, a line break, then the tooltip; the program's own
// commands carry only a prompt, so their buttons show no tooltip. The Chinese
// texts are the source texts of the translations (context "Strings"); the
// others are the same in every language.
const Entry kStrings[] = {
    {128, "Inkora\n\nInkora\n\n\nInkora.Document\nInkora.Document"},
    {AFX_IDS_APP_TITLE, "Inkora"},
    {AFX_IDS_IDLEMESSAGE, QT_TRANSLATE_NOOP("Strings", "就绪")},
    {32775, QT_TRANSLATE_NOOP("Strings", "直线")},
    {32776, QT_TRANSLATE_NOOP("Strings", "线宽")},
    {32781, QT_TRANSLATE_NOOP("Strings", "画笔")},
    {32785, QT_TRANSLATE_NOOP("Strings", "毛笔")},
    {32788, QT_TRANSLATE_NOOP("Strings", "颜色")},
    {32794, QT_TRANSLATE_NOOP("Strings", "荧光笔")},
    {32795, QT_TRANSLATE_NOOP("Strings", "水笔")},
    {32800, QT_TRANSLATE_NOOP("Strings", "背景颜色")},
    {32804, QT_TRANSLATE_NOOP("Strings", "鼠标模式")},
    {32806, QT_TRANSLATE_NOOP("Strings", "放大画布\n放大")},
    {32807, QT_TRANSLATE_NOOP("Strings", "缩小画布\n缩小")},
    {32808, QT_TRANSLATE_NOOP("Strings", "显示整个画布\n整个画布")},
    {32810, QT_TRANSLATE_NOOP("Strings", "橡皮擦：擦去经过处的墨迹，露出背景")},
    {32811, QT_TRANSLATE_NOOP("Strings", "笔画橡皮擦：删除经过的整条笔画")},
    {32812, QT_TRANSLATE_NOOP("Strings", "加入或离开共享画板：几台电脑一起在一个画板上书写\n共享画板")},
    {32900, QT_TRANSLATE_NOOP("Strings", "把画布导出为普通图片（PNG、BMP、JPEG），图片中的笔画不能再编辑\n导出图片")},
    {32850, QT_TRANSLATE_NOOP("Strings", "笔画变细一级\n线宽减小")},
    {32851, QT_TRANSLATE_NOOP("Strings", "笔画变粗一级\n线宽增大")},
    {32852, QT_TRANSLATE_NOOP("Strings", "按实际大小显示画布\n100 %")},
    {32853, QT_TRANSLATE_NOOP("Strings", "让窗口占满屏幕，Esc 退出\n全屏")},
    {32855, QT_TRANSLATE_NOOP("Strings", "显示或隐藏颜色和线宽工具栏\n切换颜色和线宽工具栏")},
    {32856, QT_TRANSLATE_NOOP("Strings", "每个手指都书写\n所有手指书写")},
    {32857, QT_TRANSLATE_NOOP("Strings", "一个手指书写，两个手指移动和缩放画布\n双指移动缩放")},
    {32858, QT_TRANSLATE_NOOP("Strings", "只有手写笔书写，手指移动和缩放画布\n手写笔书写")},
    // The selection tool.
    {33000, QT_TRANSLATE_NOOP("Strings", "选择墨迹：拖出套索（按住 Shift 拖出矩形），再移动、缩放、复制或删除\n选择")},
    {33001, QT_TRANSLATE_NOOP("Strings", "选择画布上所有的墨迹\n全选")},
    {33002, QT_TRANSLATE_NOOP("Strings", "删除选中的墨迹\n删除")},
    {33003, QT_TRANSLATE_NOOP("Strings", "复制一份选中的墨迹，放在旁边\n创建副本")},
    // Pages.
    {33100, QT_TRANSLATE_NOOP("Strings", "转到下一页\n下一页")},
    {33101, QT_TRANSLATE_NOOP("Strings", "转到上一页\n上一页")},
    {33102, QT_TRANSLATE_NOOP("Strings", "在当前页之后插入一页，大小和背景与当前页相同\n插入页")},
    {33103, QT_TRANSLATE_NOOP("Strings", "删除当前页（可以撤销）\n删除页")},
    {33104, QT_TRANSLATE_NOOP("Strings", "把当前页向前移一位\n页面前移")},
    {33105, QT_TRANSLATE_NOOP("Strings", "把当前页向后移一位\n页面后移")},
    {33110, QT_TRANSLATE_NOOP("Strings", "当前页用空白纸，画布随之清空（可以撤销）\n空白纸")},
    {33111, QT_TRANSLATE_NOOP("Strings", "当前页用横线纸，画布随之清空（可以撤销）\n横线纸")},
    {33112, QT_TRANSLATE_NOOP("Strings", "当前页用方格纸，画布随之清空（可以撤销）\n方格纸")},
    {33113, QT_TRANSLATE_NOOP("Strings", "当前页用点阵纸，画布随之清空（可以撤销）\n点阵纸")},
    {33120, QT_TRANSLATE_NOOP("Strings", "显示或隐藏页面缩略图：点击转到该页，拖动调整页面顺序\n页面缩略图")},
    // File commands.
    {57600, QT_TRANSLATE_NOOP("Strings", "创建新文档\n新建")},
    {57601, QT_TRANSLATE_NOOP("Strings", "打开现有文档\n打开")},
    {57602, QT_TRANSLATE_NOOP("Strings", "关闭活动文档\n关闭")},
    {57603, QT_TRANSLATE_NOOP("Strings", "保存活动文档\n保存")},
    {57604, QT_TRANSLATE_NOOP("Strings", "用新名称保存活动文档\n另存为")},
    {57605, QT_TRANSLATE_NOOP("Strings", "更改打印选项\n页面设置")},
    {57606, QT_TRANSLATE_NOOP("Strings", "更改打印机选项和打印选项\n打印设置")},
    {57607, QT_TRANSLATE_NOOP("Strings", "打印活动文档\n打印")},
    {57609, QT_TRANSLATE_NOOP("Strings", "显示整页\n打印预览")},
    // Edit commands.
    {57632, QT_TRANSLATE_NOOP("Strings", "删除所选内容\n删除")},
    {57633, QT_TRANSLATE_NOOP("Strings", "全部删除\n全部删除")},
    {57634, QT_TRANSLATE_NOOP("Strings", "复制选定内容并将其放到剪贴板上\n复制")},
    {57635, QT_TRANSLATE_NOOP("Strings", "剪切选定内容并将其放到剪贴板上\n剪切")},
    {57636, QT_TRANSLATE_NOOP("Strings", "查找指定的文本\n查找")},
    {57637, QT_TRANSLATE_NOOP("Strings", "插入剪贴板内容\n粘贴")},
    {57640, QT_TRANSLATE_NOOP("Strings", "重复上一操作\n重复")},
    {57641, QT_TRANSLATE_NOOP("Strings", "用其他文本替换特定的文本\n替换")},
    {57642, QT_TRANSLATE_NOOP("Strings", "选定整个文档\n全选")},
    {57643, QT_TRANSLATE_NOOP("Strings", "撤销上一步\n撤销")},
    {57644, QT_TRANSLATE_NOOP("Strings", "重做上一步撤销的操作\n重做")},
    {57653, QT_TRANSLATE_NOOP("Strings", "将活动窗口拆分为多个窗格\n拆分")},
    // Application and panes.
    {57664, QT_TRANSLATE_NOOP("Strings", "显示源代码获取路径\n关于")},
    {57665, QT_TRANSLATE_NOOP("Strings", "退出应用程序；提示保存文档\n退出")},
    {57680, QT_TRANSLATE_NOOP("Strings", "切换到下一个窗格\n下一窗格")},
    {57681, QT_TRANSLATE_NOOP("Strings", "切换回上一个窗格\n上一窗格")},
    // Status-bar indicators.
    {59136, "EXT"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    {59140, "OVR"},
    {59141, "REC"},
    {59392, QT_TRANSLATE_NOOP("Strings", "显示或隐藏工具栏\n切换工具栏")},
    {59393, QT_TRANSLATE_NOOP("Strings", "显示或隐藏状态栏\n切换状态栏")},
    // Window (system menu) commands.
    {61184, QT_TRANSLATE_NOOP("Strings", "更改窗口大小")},
    {61185, QT_TRANSLATE_NOOP("Strings", "更改窗口位置")},
    {61186, QT_TRANSLATE_NOOP("Strings", "将窗口缩小为图标")},
    {61187, QT_TRANSLATE_NOOP("Strings", "使窗口最大化显示")},
    {61188, QT_TRANSLATE_NOOP("Strings", "切换到下一个文档窗口")},
    {61189, QT_TRANSLATE_NOOP("Strings", "切换到前一个文档窗口")},
    {61190, QT_TRANSLATE_NOOP("Strings", "关闭活动窗口并提示保存文档")},
    {61202, QT_TRANSLATE_NOOP("Strings", "将窗口恢复到正常大小")},
    {61203, QT_TRANSLATE_NOOP("Strings", "激活任务列表")},
};

// The recent-file entries share one prompt.
constexpr UINT kFirstRecentFile = 57616;
// The range includes both ends: 57631 - 57616 + 1 = 16 ids.
constexpr UINT kLastRecentFile = 57631;

// The macro marks the text for the translation tools and leaves it a plain literal; the
// translating happens in LoadString, whose context must stay the "Strings" named here.
const char* const kRecentFilePrompt = QT_TRANSLATE_NOOP("Strings", "打开此文档");

// Source texts by id; each is translated when it is looked up, so the table
// follows the language the application has loaded.
const std::map<UINT, const char*>& Table()
{
    // Built once, at the first call; the language initialises a local static under a lock, and the
    // map is const from then on.
    static const std::map<UINT, const char*> table = [] {
        std::map<UINT, const char*> t;
        // Rows are assigned in order, so an id listed twice would keep its later text.
        for (const Entry& e : kStrings)
            t[e.id] = e.text;
        // Runs after the rows, so an id from 57616 to 57631 gets the shared prompt even if a row
        // for it is added to kStrings.
        for (UINT id = kFirstRecentFile; id <= kLastRecentFile; ++id)
            t[id] = kRecentFilePrompt;
        return t;
    }();
    return table;
}

// The engine's notice (engine/Banner.cpp), line by line.
const char* const kNoticeLines[] = {
    QT_TRANSLATE_NOOP("Notice", "砚川软件 联系方式：inkora@example.com"),
    QT_TRANSLATE_NOOP("Notice", "砚川软件使用说明："),
    QT_TRANSLATE_NOOP("Notice", "1 在菜单中可选择画笔、毛笔、荧光笔、水笔和直线"),
    QT_TRANSLATE_NOOP("Notice", "2 毛笔写得越快，笔画越细越淡，每一笔的开头由细变粗"),
    QT_TRANSLATE_NOOP("Notice", "3 在菜单中点击设置线宽可改变笔的粗细（最大20）"),
    QT_TRANSLATE_NOOP("Notice", "4 在菜单中点击设置颜色可改变笔的颜色"),
    QT_TRANSLATE_NOOP("Notice", "5 在菜单中点击设置背景颜色可更换背景，画布随之清空"),
    QT_TRANSLATE_NOOP("Notice", "6 直线：先点起点，再点终点"),
    QT_TRANSLATE_NOOP("Notice", "7 擦除所有或Ctrl+N清空画布"),
    QT_TRANSLATE_NOOP("Notice", "8 保存把画布存为PNG图片，打印把整个画布缩放到一页纸上"),
    QT_TRANSLATE_NOOP("Notice", "9 在触摸屏上可以多人同时用多个手指书写"),
    QT_TRANSLATE_NOOP("Notice", "10如果鼠标书写无反应,请在菜单中点击鼠标模式"),
};

} // namespace

// Translates the notice afresh at each call and keeps the order of kNoticeLines. The context must
// match the one in that array, and toStdString yields the UTF-8 the caller expects.
std::vector<std::string> NoticeLines()
{
    std::vector<std::string> lines;
    for (const char* line : kNoticeLines)
        lines.push_back(QCoreApplication::translate("Notice", line).toStdString());
    return lines;
}

// An unknown id gives an empty string and no error. A text without a translation, such as that of
// id 128, comes back as its source text.
QString LoadString(UINT id)
{
    // Both calls of Table return the same map, which makes the iterator comparable with end().
    const auto found = Table().find(id);
    return found == Table().end() ? QString() : QCoreApplication::translate("Strings", found->second);
}

CommandPrompt GetCommandPrompt(UINT id)
{
    // The split works on the translated text, so a translation has to keep the line break of its
    // source, or the tooltip comes out empty.
    const QString text = LoadString(id);
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    // Without a break the whole text is the status prompt, as for 32775; an unknown id gives two
    // empty parts.
    if (lineBreak < 0)
        return {text, QString()};
    // For 57600 the break is at index 5: the five characters before it are the status text, and
    // mid(6) gives the two of the tooltip. A second break would stay inside the tip.
    return {text.left(lineBreak), text.mid(lineBreak + 1)};
}

QString GetDocString(DocStringIndex index)
{
    // split keeps empty fields, and the positions depend on it: string 128 gives seven fields,
    // with 0 and 2 "Inkora", 1, 3 and 4 empty, and 5 and 6 "Inkora.Document". Those positions are
    // the values of DocStringIndex, so the enum and the string must change together.
    const QStringList fields = LoadString(128).split(QLatin1Char('\n'));
    return index < fields.size() ? fields[index] : QString();
}

namespace FrameworkText {

QString Untitled() { return QCoreApplication::translate("FrameworkText", "无标题"); }

QString AskToSave(const QString& title)
{
    return QCoreApplication::translate("FrameworkText", "是否将更改保存到 %1?").arg(title);
}

QString OpenFailed(const QString& path, const QString& reason)
{
    // The two-argument arg fills both markers in one pass, so a path that itself contains "%2" is
    // shown unchanged and does not swallow the reason.
    return QCoreApplication::translate("FrameworkText", "无法打开文件“%1”。\n%2").arg(path, reason);
}

QString SaveFailed(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("FrameworkText", "无法保存文件“%1”，文档仍未保存。\n%2").arg(path, reason);
}

// A full sentence whose subject is "it": it relies on a line before it naming the file, as
// OpenFailed does when this is passed as the reason.
QString NotAPicture()
{
    return QCoreApplication::translate("FrameworkText", "它既不是空文件，也不是能读取的 PNG、BMP 或 JPEG 图片。");
}

QString FileUnreadable()
{
    return QCoreApplication::translate("FrameworkText", "文件不存在或无法读取。");
}

// The text promises that the current drawing stays as it is, so it suits a caller that gives up
// before touching the canvas. The overload without a size makes no such promise.
QString PictureTooLarge(qint64 width, qint64 height)
{
    return QCoreApplication::translate("FrameworkText", "图片太大（%1 × %2 像素），画布容纳不下；当前的画保持不变。").arg(width).arg(height);
}

QString NoCanvas()
{
    return QCoreApplication::translate("FrameworkText", "窗口太小，没有可保存的画布。");
}

QString PictureDamaged()
{
    return QCoreApplication::translate("FrameworkText", "图片不完整或已损坏。");
}

QString PictureTooLarge()
{
    return QCoreApplication::translate("FrameworkText", "图片太大，画布容纳不下。");
}

// Qt's file dialogs separate filters by ";;" and read the patterns from the parentheses, so a
// translation may change the labels but must keep both.
QString OpenFileFilters()
{
    // The first filter is the dialog's default: drawings and pictures together.
    return QCoreApplication::translate("FrameworkText",
                                       "绘图、PDF 和图片 (*.ink *.pdf *.png *.bmp *.jpg *.jpeg *.gif *.ppm);;"
                                       "Inkora 绘图 (*.ink *.png);;PDF 文件 (*.pdf);;图片 (*.png *.bmp *.jpg *.jpeg *.gif *.ppm);;所有文件 (*)");
}

// Here *.png is called a drawing, while ExportFileFilters calls it a picture, because an exported
// picture has no strokes to edit.
QString SaveFileFilters()
{
    return QCoreApplication::translate("FrameworkText", "Inkora 绘图 (*.png);;Inkora 墨迹脚本 (*.ink)");
}

QString TitleOnBoard(const QString& title, const QString& board)
{
    return QCoreApplication::translate("FrameworkText", "%1 · 画板 %2").arg(title, board);
}

QString ExportFileFilters()
{
    return QCoreApplication::translate("FrameworkText", "PNG 图片 (*.png);;BMP 图片 (*.bmp);;JPEG 图片 (*.jpg *.jpeg)");
}

QString ExportTitle()
{
    return QCoreApplication::translate("FrameworkText", "导出图片（笔画不能再编辑）");
}

QString AskToExport(const QString& name)
{
    // The adjacent literals join into one text, and that whole text is the translation key.
    return QCoreApplication::translate("FrameworkText",
                                       "“%1”是普通图片：其中的笔画以后不能再撤销或编辑。\n"
                                       "是否导出这样一份图片？绘图本身仍按原来的名称保存。").arg(name);
}

// Like the sized PictureTooLarge, this tells the user that the current drawing is unchanged, which
// the caller has to make true.
QString PdfFailed(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("FrameworkText", "无法打开 PDF 文件“%1”，当前的画保持不变。\n%2").arg(path, reason);
}

// The text explains what Yes and No do, so the answers offered with it must keep those meanings.
// The page is printed as given and therefore has to be counted from 1.
QString AskToSavePageAsPng(const QString& name, size_t page, size_t pages)
{
    // Markers are filled by number, not by place in the text: name goes to %1, pages to %2, page
    // to %3. For page 3 of 5 the sentence opens with 5 and names page 3 later, so the order of the
    // arg calls matters.
    return QCoreApplication::translate("FrameworkText",
                                       "这幅画有 %2 页，PNG 图片“%1”只能保存一页。\n"
                                       "是：只把当前的第 %3 页保存为这个 PNG（文档仍按原来的名称，其他页不保存）。\n"
                                       "否：把所有页保存为 .ink 文件。")
        .arg(name)
        .arg(qulonglong(pages))
        .arg(qulonglong(page));
}

QString AskToExportOverDrawing(const QString& name)
{
    return QCoreApplication::translate("FrameworkText",
                                       "“%1”是这幅画自己的文件。导出的普通图片会替换它，其中的笔画就丢失了。是否仍然导出？").arg(name);
}

QString AskToReplacePicture(const QString& name)
{
    return QCoreApplication::translate("FrameworkText",
                                       "“%1”是这幅画打开时的原图。是否用画（带笔画）替换原图？").arg(name);
}

// Tells of a fallback, not of a failed opening: the text says that the file is now open as a
// picture.
QString DrawingDamaged(const QString& path)
{
    return QCoreApplication::translate("FrameworkText", "文件“%1”中保存的笔画已损坏，无法再编辑；现在作为图片打开。").arg(path);
}

QString ScriptFailed(const QString& error)
{
    return QCoreApplication::translate("FrameworkText", "无法打开墨迹脚本。\n%1").arg(error);
}

QString PrintFailed()
{
    return QCoreApplication::translate("FrameworkText", "无法开始打印：打印机或输出文件不可用。");
}

// The "&" makes the next letter the button's keyboard shortcut, here Y and in No the letter N; a
// translation should keep the two letters different.
QString Yes() { return QCoreApplication::translate("FrameworkText", "是(&Y)"); }
QString No() { return QCoreApplication::translate("FrameworkText", "否(&N)"); }
QString Cancel() { return QCoreApplication::translate("FrameworkText", "取消"); }
QString Ok() { return QCoreApplication::translate("FrameworkText", "确定"); }

} // namespace FrameworkText
