/*
 * Keeps the default colours and pen widths and turns colours into text and back. Loading swatches
 * is all or nothing: each text of the settings entry goes through ParseColorText, and one bad text
 * brings back the whole default list. SwatchName searches the same default table and falls back on
 * ColorText for other colours.
 */
#include "shell/PenChoices.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

namespace {

struct Swatch {
    COLORREF color;
    const char* name;
};

// Colours are 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 blue. The names are only marked for
// translation here and looked up in SwatchName, so the context "PenChoices" has to stay the same
// in both places.
const Swatch kDefaultSwatches[kSwatchCount] = {
    {0x000000, QT_TRANSLATE_NOOP("PenChoices", "黑色")},
    {0xFFFFFF, QT_TRANSLATE_NOOP("PenChoices", "白色")},
    {0xC0C0C0, QT_TRANSLATE_NOOP("PenChoices", "浅灰色")},
    {0x808080, QT_TRANSLATE_NOOP("PenChoices", "灰色")},
    {0x0000FF, QT_TRANSLATE_NOOP("PenChoices", "红色")},
    {0x0080FF, QT_TRANSLATE_NOOP("PenChoices", "橙色")},
    {0x00FFFF, QT_TRANSLATE_NOOP("PenChoices", "黄色")},
    {0x00FF00, QT_TRANSLATE_NOOP("PenChoices", "绿色")},
    {0xFFFF00, QT_TRANSLATE_NOOP("PenChoices", "青色")},
    {0xFF0000, QT_TRANSLATE_NOOP("PenChoices", "蓝色")},
    {0x800080, QT_TRANSLATE_NOOP("PenChoices", "紫色")},
    {0xFF00FF, QT_TRANSLATE_NOOP("PenChoices", "品红色")},
};

const char* const kSwatchSetting = "Tools/Swatches";

} // namespace

const SwatchList& DefaultSwatches()
{
    static const SwatchList list = [] {
        SwatchList l{};
        for (int i = 0; i < kSwatchCount; ++i)
            l[size_t(i)] = kDefaultSwatches[i].color;
        return l;
    }();
    return list;
}

SwatchList LoadSwatches(const QSettings& settings)
{
    const QVariant value = settings.value(QString::fromLatin1(kSwatchSetting));
    if (!value.isValid())
        return DefaultSwatches();
    const QStringList texts = value.toStringList();
    if (texts.size() != kSwatchCount)
        return DefaultSwatches();
    SwatchList list{};
    for (int i = 0; i < kSwatchCount; ++i) {
        if (!ParseColorText(texts[i], &list[size_t(i)]))
            return DefaultSwatches();
    }
    return list;
}

QString SwatchName(COLORREF color)
{
    for (const Swatch& s : kDefaultSwatches) {
        if (s.color == color)
            return QCoreApplication::translate("PenChoices", s.name);
    }
    return ColorText(color);
}

const std::array<int, kPresetCount>& WidthPresets()
{
    static const std::array<int, kPresetCount> presets = {2, 4, 9, 15, 20};
    return presets;
}

int StepWidth(int width, int direction)
{
    // A direction that is not negative counts as thicker, 0 included.
    const int next = width + (direction < 0 ? -1 : 1);
    return next < kMinPenWidth ? kMinPenWidth : next > kMaxPenWidth ? kMaxPenWidth : next;
}

QString ColorText(COLORREF color)
{
    // Red and blue change places: 0x0080FF becomes 0xFF8000 and reads "#FF8000".
    const unsigned rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

bool ParseColorText(const QString& text, COLORREF* color)
{
    const QString t = text.trimmed();
    if (t.size() != 7 || t[0] != u'#')
        return false;
    for (int i = 1; i < 7; ++i) {
        // Each character is checked because toUInt alone would take a sign, as in "#+12345".
        if (!QChar(t[i]).isDigit() && !(t[i].toLower() >= u'a' && t[i].toLower() <= u'f'))
            return false;
    }
    bool ok = false;
    const unsigned rgb = t.mid(1).toUInt(&ok, 16);
    if (!ok)
        return false;
    // A null color just tests the text; on failure *color keeps its old value.
    if (color)
        *color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}
