// The English translation file: every Chinese text the program shows is in
// it, each with a finished English that keeps the source's form. A text
// added to shell/ without its English fails here.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <vector>

#include "engine/Banner.h"
#include "shell/Strings.h"

namespace {

// Checks the translation file against the program's sources, both read at run time from the tree
// named by INKORA_SOURCE_DIR. ReadTs turns the XML into a list of messages, and StringLiterals
// pulls the literals out of the shell's C++ files. Two tests judge each message on its own, a
// third looks up the shell's Chinese literals among the message sources, and the last compares the
// notice with the engine's lines.
const QString kTsFile = QStringLiteral(INKORA_SOURCE_DIR "/res/translations/inkora_en.ts");
const QString kShellDir = QStringLiteral(INKORA_SOURCE_DIR "/shell");

struct Message {
    QString context;
    QString source;
    QString translation;
    QString type;   // "unfinished", "vanished", "obsolete" or empty
};

// Returns the messages in file order. The error text is written only on failure, so callers pass
// an empty string and check it before relying on the list, which may then hold just part of the
// file.
std::vector<Message> ReadTs(QString* error)
{
    std::vector<Message> messages;
    QFile file(kTsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        // Has to come before the filter for start elements below, which would skip it. The message
        // is stored at its end, when all its parts are in.
        if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            messages.push_back(message);
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts from empty fields, so a message without a translation doesn't inherit the
            // previous one's.
            message = Message{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // Read before the text: readElementText moves the reader on to the end element, which
            // has no attributes.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

bool HasChinese(const QString& text)
{
    for (QChar c : text) {
        // The range is the block of CJK unified ideographs, so a text with only full-width
        // punctuation does not count as Chinese.
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// \n and \t become the control characters and other escaped characters stand for themselves, so \"
// gives a quote. A lone backslash at the very end is kept.
QString Unescape(const QString& literal)
{
    QString text;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] != QLatin1Char('\\') || i + 1 == literal.size()) {
            text += literal[i];
            continue;
        }
        const QChar next = literal[++i];
        text += next == QLatin1Char('n') ? QChar('\n') : next == QLatin1Char('t') ? QChar('\t') : next;
    }
    return text;
}

// The string literals of a C++ source (adjacent ones joined, as the compiler
// does), leaving out comments.
QStringList StringLiterals(const QString& code)
{
    QStringList literals;
    QString current;
    bool joining = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // A // inside a text is not seen here, because the string branch jumps past the closing
        // quote. Comments leave the joining flag alone, so one between two adjacent literals does
        // not split them.
        if (c == QLatin1Char('/') && i + 1 < code.size() && code[i + 1] == QLatin1Char('/')) {
            i = code.indexOf(QLatin1Char('\n'), i);
            if (i < 0)
                break;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < code.size() && code[i + 1] == QLatin1Char('*')) {
            i = code.indexOf(QStringLiteral("*/"), i + 2);
            if (i < 0)
                break;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'')) {   // a character literal, such as '"'
            // The search starts past the character itself: two places on for '"', and three for
            // '\'', beyond the escaped quote.
            const qsizetype end = code.indexOf(QLatin1Char('\''), i + (code[i + 1] == QLatin1Char('\\') ? 3 : 2));
            i = end < 0 ? code.size() : end;
            continue;
        }
        if (c == QLatin1Char('"')) {
            qsizetype end = i + 1;
            // Steps over a backslash together with the character after it, so an escaped quote
            // does not end the literal.
            while (end < code.size() && code[end] != QLatin1Char('"'))
                end += code[end] == QLatin1Char('\\') ? 2 : 1;
            current += Unescape(code.mid(i + 1, end - i - 1));
            joining = true;
            i = end;
            continue;
        }
        // Anything but white space ends a run: "a" "b" gives the single literal ab, while a comma
        // between them gives two.
        if (joining && !c.isSpace()) {
            literals << current;
            current.clear();
            joining = false;
        }
    }
    if (joining)
        literals << current;
    return literals;
}

// Chinese literals that are not texts a user reads.
const QStringList kNotShown = {
    QString::fromUtf8("应用程序向导生成的本地应用程序"),   // the settings key, which must never change
};

TEST(TranslationFileTest, EveryTextHasAFinishedEnglishTranslation)
{
    QString error;
    const std::vector<Message> messages = ReadTs(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_GT(messages.size(), 100u);
    for (const Message& m : messages) {
        SCOPED_TRACE((m.context + QStringLiteral(": ") + m.source).toStdString());
        EXPECT_TRUE(m.type.isEmpty()) << "translation is " << m.type.toStdString()
                                      << ": give it its English (see tools/update-translations.sh)";
        EXPECT_FALSE(m.translation.trimmed().isEmpty());
        EXPECT_FALSE(HasChinese(m.translation));
    }
}

TEST(TranslationFileTest, EnglishKeepsPlaceholdersLinesKeysAndOneMnemonic)
{
    QString error;
    const std::vector<Message> messages = ReadTs(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    const QRegularExpression mnemonic(QStringLiteral("\\(&(.)\\)$"));
    for (const Message& m : messages) {
        SCOPED_TRACE((m.context + QStringLiteral(": ") + m.source).toStdString());
        QStringList sourceArgs, englishArgs;
        for (const auto& match : placeholder.globalMatch(m.source))
            sourceArgs << match.captured();
        for (const auto& match : placeholder.globalMatch(m.translation))
            englishArgs << match.captured();
        // English may need its placeholders in another order; sorting leaves only which ones occur
        // and how often.
        sourceArgs.sort();
        englishArgs.sort();
        EXPECT_EQ(sourceArgs, englishArgs);
        EXPECT_EQ(m.source.count(QLatin1Char('\n')), m.translation.count(QLatin1Char('\n')));
        // Two semicolons separate the filters of a Qt file dialog, so a lost pair would merge two
        // of them.
        EXPECT_EQ(m.source.count(QStringLiteral(";;")), m.translation.count(QStringLiteral(";;")));
        // "新建\tCtrl+N(&N)": the same keys after the tab.
        EXPECT_EQ(m.source.contains(QLatin1Char('\t')), m.translation.contains(QLatin1Char('\t')));
        if (m.source.contains(QLatin1Char('\t'))) {
            // For the example above, the part after the tab is Ctrl+N(&N), which becomes Ctrl+N
            // without the mnemonic; the English must have exactly that after its own tab.
            const QString keys = m.source.section(QLatin1Char('\t'), 1).remove(mnemonic);
            EXPECT_EQ(m.translation.section(QLatin1Char('\t'), 1), keys);
        }
        if (m.source.contains(QLatin1Char('&'))) {
            EXPECT_EQ(m.translation.count(QLatin1Char('&')), 1) << m.translation.toStdString();
        }
    }
}

TEST(TranslationFileTest, EveryChineseTextOfTheShellIsInTheFile)
{
    QString error;
    QSet<QString> sources;
    for (const Message& m : ReadTs(&error))
        sources.insert(m.source);
    // Checked after the loop, since a failed read can still return some messages.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const QStringList files = QDir(kShellDir).entryList({"*.cpp", "*.h"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int found = 0;
    for (const QString& name : files) {
        QFile file(QDir(kShellDir).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        for (const QString& literal : StringLiterals(QString::fromUtf8(file.readAll()))) {
            if (!HasChinese(literal) || kNotShown.contains(literal))
                continue;
            ++found;
            EXPECT_TRUE(sources.contains(literal))
                << name.toStdString() << ": \"" << literal.toStdString()
                << "\" is not in res/translations/inkora_en.ts: mark it for translation and run "
                   "tools/update-translations.sh";
        }
    }
    // Guards against a scan that finds next to nothing and so passes without checking much.
    EXPECT_GT(found, 100);
}

TEST(TranslationFileTest, NoticeSourceTextsAreTheEnginesNotice)
{
    // Without a translation loaded the view's notice is the engine's own.
    const std::vector<std::string> lines = NoticeLines();
    // Ends the test on a wrong count, because the loop indexes the lines by the engine's count.
    ASSERT_EQ(lines.size(), size_t(kBannerLineCount));
    for (int i = 0; i < kBannerLineCount; ++i)
        EXPECT_EQ(lines[size_t(i)], kBannerLines[i]) << i;
}

} // namespace
