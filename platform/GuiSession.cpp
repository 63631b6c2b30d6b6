#include "platform/GuiSession.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdlib>

bool EnsureGuiApplication()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    if (QCoreApplication::instance())
        return false;   // a console application: no fonts or screens to be had
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "inkora";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app != nullptr;
}

namespace {

// Installed by fonts-wqy-microhei; loaded by path too, in case fontconfig has
// not picked it up.
const char* const kCjkFontFiles[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
};
const char* const kCjkFamilies[] = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC"};

QFont MakeDefaultFont()
{
    EnsureGuiApplication();
    for (const char* file : kCjkFontFiles)
        QFontDatabase::addApplicationFont(QString::fromUtf8(file));
    QFont font;
    const QStringList families = QFontDatabase::families();
    for (const char* family : kCjkFamilies) {
        if (families.contains(QString::fromUtf8(family))) {
            font = QFont(QString::fromUtf8(family));
            break;
        }
    }
    // About the height of the classic system font, so the banner's lines,
    // 20 pixels apart, neither touch nor gape.
    font.setPixelSize(15);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

const QFont& DefaultTextFont()
{
    static const QFont font = MakeDefaultFont();
    return font;
}
