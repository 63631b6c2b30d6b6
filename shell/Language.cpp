/*
 * Turns locale settings into one of two interface languages and loads the matching Qt translator;
 * the variable lookup is passed in as a function, so the choice can also run on given values.
 */
#include "shell/Language.h"

#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

#include <cstdlib>

namespace {

bool IsChinese(const QString& locale)
{
    return locale.startsWith(QLatin1String("zh"));
}

} // namespace

QString EnvironmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

UiLanguage ChooseUiLanguage(const std::function<QString(const char*)>& environment)
{
    // "fr:zh_CN:en" skips fr and gives Chinese; "fr" alone decides nothing and falls through to
    // the locale variables.
    for (const QString& choice : environment("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (IsChinese(choice))
            return UiLanguage::Chinese;
        if (choice.startsWith(QLatin1String("en")) || choice == QLatin1String("C") || choice.startsWith(QLatin1String("C."))
            || choice == QLatin1String("POSIX"))
            return UiLanguage::English;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString locale = environment(name);
        // An empty value counts as unset, but any other one decides: LC_ALL=de_DE gives English
        // even with LANG=zh_CN.
        if (!locale.isEmpty())
            return IsChinese(locale) ? UiLanguage::Chinese : UiLanguage::English;
    }
    return UiLanguage::English;
}

std::unique_ptr<QTranslator> LoadProgramTranslator()
{
    auto translator = std::make_unique<QTranslator>();
    const bool loaded = ChooseUiLanguage() == UiLanguage::Chinese
        ? translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        : translator->load(QString::fromLatin1(kEnglishTranslation));
    // The move is needed because the conditional would otherwise copy the unique_ptr; after a
    // failed load the translator is freed here.
    return loaded ? std::move(translator) : nullptr;
}
