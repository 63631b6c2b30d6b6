// The language of the program's texts. Chinese is the source language; every
// other locale gets the English translation.
//
//   ChooseUiLanguage();                         // from LANGUAGE, LC_ALL, ...
//   ChooseUiLanguage([](const char* name) {     // or from given variables
//       return QString(name == QLatin1String("LANG") ? "zh_CN.UTF-8" : "");
//   });                                         // UiLanguage::Chinese
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QTranslator;

enum class UiLanguage { Chinese, English };

// The environment variable of that name, empty when unset.
QString EnvironmentVariable(const char* name);

// As gettext reads them: LANGUAGE first, a colon-separated list of choices
// in which the first Chinese or English entry decides (other languages are
// passed over, as we have no texts for them); then the first set one of
// LC_ALL, LC_MESSAGES and LANG. "zh..." is Chinese; anything else, "C",
// "POSIX" and nothing at all are English.
UiLanguage ChooseUiLanguage(const std::function<QString(const char*)>& environment = EnvironmentVariable);

// The compiled English translation inside the program.
inline constexpr const char* kEnglishTranslation = ":/i18n/inkora_en.qm";

// The translator for the program's language, loaded (null when there is
// none to load): our English, or for Chinese, the language the texts are
// written in, only Qt's own texts (standard dialogs and buttons) when they
// are installed. The window and the command line's help use the same one.
std::unique_ptr<QTranslator> LoadProgramTranslator();
