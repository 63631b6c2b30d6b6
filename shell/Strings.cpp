#include "shell/Strings.h"

#include <QStringList>

#include <map>

namespace {

struct Entry {
    UINT id;
    const char* text;
};

// Status-bar prompt, a line break, then the tooltip; the program's own
// commands carry only a prompt, so their buttons show no tooltip.
const Entry kStrings[] = {
    {128, "Inkora\n\nInkora\n\n\nInkora.Document\nInkora.Document"},
    {AFX_IDS_APP_TITLE, "Inkora"},
    {AFX_IDS_IDLEMESSAGE, "就绪"},
    {32775, "直线"},
    {32776, "线宽"},
    {32781, "画笔"},
    {32785, "毛笔"},
    {32788, "颜色"},
    {32794, "荧光笔"},
    {32795, "水笔"},
    {32800, "背景颜色"},
    {32804, "鼠标模式"},
    {32806, "橡皮擦：擦去经过处的墨迹，露出背景"},
    {32807, "笔画橡皮擦：删除经过的整条笔画"},
    // File commands.
    {57600, "创建新文档\n新建"},
    {57601, "打开现有文档\n打开"},
    {57602, "关闭活动文档\n关闭"},
    {57603, "保存活动文档\n保存"},
    {57604, "用新名称保存活动文档\n另存为"},
    {57605, "更改打印选项\n页面设置"},
    {57606, "更改打印机选项和打印选项\n打印设置"},
    {57607, "打印活动文档\n打印"},
    {57609, "显示整页\n打印预览"},
    // Edit commands.
    {57632, "删除所选内容\n删除"},
    {57633, "全部删除\n全部删除"},
    {57634, "复制选定内容并将其放到剪贴板上\n复制"},
    {57635, "剪切选定内容并将其放到剪贴板上\n剪切"},
    {57636, "查找指定的文本\n查找"},
    {57637, "插入剪贴板内容\n粘贴"},
    {57640, "重复上一操作\n重复"},
    {57641, "用其他文本替换特定的文本\n替换"},
    {57642, "选定整个文档\n全选"},
    {57643, "撤销上一步\n撤销"},
    {57644, "重做上一步撤销的操作\n重做"},
    {57653, "将活动窗口拆分为多个窗格\n拆分"},
    // Application and panes.
    {57664, "显示源代码获取路径\n关于"},
    {57665, "退出应用程序；提示保存文档\n退出"},
    {57680, "切换到下一个窗格\n下一窗格"},
    {57681, "切换回上一个窗格\n上一窗格"},
    // Status-bar indicators.
    {59136, "EXT"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    {59140, "OVR"},
    {59141, "REC"},
    {59392, "显示或隐藏工具栏\n切换工具栏"},
    {59393, "显示或隐藏状态栏\n切换状态栏"},
    // Window (system menu) commands.
    {61184, "更改窗口大小"},
    {61185, "更改窗口位置"},
    {61186, "将窗口缩小为图标"},
    {61187, "使窗口最大化显示"},
    {61188, "切换到下一个文档窗口"},
    {61189, "切换到前一个文档窗口"},
    {61190, "关闭活动窗口并提示保存文档"},
    {61202, "将窗口恢复到正常大小"},
    {61203, "激活任务列表"},
};

// The recent-file entries share one prompt.
constexpr UINT kFirstRecentFile = 57616;
constexpr UINT kLastRecentFile = 57631;

const std::map<UINT, QString>& Table()
{
    static const std::map<UINT, QString> table = [] {
        std::map<UINT, QString> t;
        for (const Entry& e : kStrings)
            t[e.id] = QString::fromUtf8(e.text);
        for (UINT id = kFirstRecentFile; id <= kLastRecentFile; ++id)
            t[id] = QStringLiteral("打开此文档");
        return t;
    }();
    return table;
}

} // namespace

QString LoadString(UINT id)
{
    const auto found = Table().find(id);
    return found == Table().end() ? QString() : found->second;
}

CommandPrompt GetCommandPrompt(UINT id)
{
    const QString text = LoadString(id);
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    if (lineBreak < 0)
        return {text, QString()};
    return {text.left(lineBreak), text.mid(lineBreak + 1)};
}

QString GetDocString(DocStringIndex index)
{
    const QStringList fields = LoadString(128).split(QLatin1Char('\n'));
    return index < fields.size() ? fields[index] : QString();
}

namespace FrameworkText {

QString Untitled() { return QStringLiteral("无标题"); }

QString AskToSave(const QString& title) { return QStringLiteral("是否将更改保存到 %1?").arg(title); }

QString OpenFailed(const QString& path, const QString& reason)
{
    return QStringLiteral("无法打开文件“%1”。\n%2").arg(path, reason);
}

QString SaveFailed(const QString& path, const QString& reason)
{
    return QStringLiteral("无法保存文件“%1”，文档仍未保存。\n%2").arg(path, reason);
}

QString NotAPicture()
{
    return QStringLiteral("它既不是空文件，也不是能读取的 PNG、BMP 或 JPEG 图片。");
}

QString FileUnreadable() { return QStringLiteral("文件不存在或无法读取。"); }

QString NoCanvas() { return QStringLiteral("窗口太小，没有可保存的画布。"); }

QString OpenFileFilters()
{
    return QStringLiteral("图片文件 (*.png *.bmp *.jpg *.jpeg);;PNG 图片 (*.png);;BMP 图片 (*.bmp);;"
                          "JPEG 图片 (*.jpg *.jpeg);;墨迹脚本 (*.ink);;所有文件 (*)");
}

QString SaveFileFilters()
{
    return QStringLiteral("PNG 图片 (*.png);;BMP 图片 (*.bmp);;JPEG 图片 (*.jpg *.jpeg);;墨迹脚本 (*.ink);;所有文件 (*)");
}

QString DrawingDamaged(const QString& path)
{
    return QStringLiteral("文件“%1”中保存的笔画已损坏，无法再编辑；现在作为图片打开。").arg(path);
}

QString ScriptFailed(const QString& error) { return QStringLiteral("无法打开墨迹脚本。\n%1").arg(error); }

QString PrintFailed() { return QStringLiteral("无法开始打印：打印机或输出文件不可用。"); }

QString Yes() { return QStringLiteral("是(&Y)"); }
QString No() { return QStringLiteral("否(&N)"); }
QString Cancel() { return QStringLiteral("取消"); }
QString Ok() { return QStringLiteral("确定"); }

} // namespace FrameworkText
