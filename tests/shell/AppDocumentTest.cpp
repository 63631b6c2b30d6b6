// Files: save and open as pictures, broken files, the save-changes question,
// the recent-file list and the command line.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMenu>
#include <QSettings>

#include "AppFixture.h"

namespace {

using AppDocumentTest = AppFixture;

// Drives the whole application through its commands, menu actions and OpenDocumentFile, then
// checks the canvas, the title, the modified flag, the recent-file list and the files on disk.
// Questions are answered from queues: a test pushes into m_answers and m_fileAnswers before the
// command that asks, and afterwards reads what was asked from m_boxes and m_fileQuestions. A file
// question with no queued answer counts as cancelled. m_fresh is the untouched canvas that resets
// are compared with, and StartApp begins a new run of the program inside a test. Solid one-colour
// pictures serve as input files, since a single pixel is enough to recognise them.
QImage SolidPicture(QSize size, QColor color)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

// One row of the save and reopen test. The typed name may lack an extension, as "plain" does, and
// then "plain.png" is expected on disk.
struct FormatCase {
    const char* name;     // as typed in the Save As dialog
    const char* written;  // the file that appears
    const char* magic;    // its first bytes
    bool lossless;
    bool flat;            // a flat picture: an export, confirmed, keeping no strokes
};

// GoogleTest finds this overload by the argument's type and uses it to name the case in failure
// messages, instead of dumping the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

// AppFixture already brings the GoogleTest base class, so just the parameter interface is added;
// TestWithParam would bring that base in a second time.
class AppSaveFormatTest : public AppFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AppSaveFormatTest, SaveAsThenOpenGivesTheDrawingBack)
{
    const FormatCase& c = GetParam();
    DrawStroke();
    DrawStroke({400, 60}, {120, 300});
    const QImage drawn = Canvas();
    // Without visible strokes, the comparison at the end would hold even if the save had lost
    // them.
    ASSERT_NE(drawn, m_fresh);

    // Both answers have to wait in their queues before the action is triggered, because the
    // questions are asked and answered inside trigger().
    m_fileAnswers.push_back(Path(QString::fromUtf8(c.name)));
    if (c.flat)
        m_answers.push_back(BoxAnswer::Yes);
    m_frame->GetCommandAction(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(m_fileQuestions.size(), 1u);
    EXPECT_FALSE(m_fileQuestions[0].open);
    EXPECT_EQ(Str(m_fileQuestions[0].suggested), "无标题.png");
    const QString written = Path(QString::fromUtf8(c.written));
    ASSERT_TRUE(QFileInfo::exists(written));
    // The content decides, not the name: this catches a file with the right extension written in
    // the wrong format. QByteArray reads the magic up to its terminating zero, so a magic in the
    // table must not contain a zero byte.
    EXPECT_TRUE(ReadAll(written).startsWith(QByteArray(c.magic)));
    if (c.flat) {
        // Asked first; the drawing is still the untitled, unsaved one.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_TRUE(m_doc->GetPathName().isEmpty());
        EXPECT_TRUE(m_doc->IsModified());
        m_boxes.clear();
    } else {
        EXPECT_EQ(Str(ShownTitle()), std::string(c.written) + " - Inkora");
        EXPECT_FALSE(m_doc->IsModified());
        EXPECT_TRUE(m_boxes.empty());
    }

    // Another name, a wiped canvas, then the first file opened again.
    m_fileAnswers.push_back(Path("other.png"));
    // For the flat formats this is the first save that gives the drawing a name. For the others it
    // moves the document away from the first file, so opening that file below really switches
    // documents.
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    m_frame->OnCommand(ID_ERASE_ALL);
    // The wiped canvas counts as a change, so Open first asks about saving; No lets it continue
    // without writing the blank canvas.
    m_answers.push_back(BoxAnswer::No);
    m_fileAnswers.push_back(written);
    m_frame->OnCommand(ID_FILE_OPEN);

    // A fatal check, since comparing the pixels of canvases of different sizes would say nothing
    // useful.
    ASSERT_EQ(Canvas().size(), drawn.size());
    // Lossless formats must return the very same pixels. JPEG cannot, so there just the mean
    // difference is limited, to less than 2.0.
    if (c.lossless)
        EXPECT_EQ(Canvas(), drawn);
    else
        EXPECT_LT(MeanDifference(Canvas(), drawn), 2.0);
    EXPECT_EQ(Str(ShownTitle()), std::string(c.written) + " - Inkora");
    EXPECT_FALSE(m_doc->IsModified());
    // Opening puts the file at the front, ahead of other.png, which was saved in between.
    EXPECT_EQ(Str((*m_app->GetRecentFileList())[0]), Str(written));
}

// In "\x89PNG" the hex escape ends before P, which is no hex digit, so the bytes are 0x89, P, N,
// G.
INSTANTIATE_TEST_SUITE_P(Formats, AppSaveFormatTest,
                         ::testing::Values(FormatCase{"plain", "plain.png", "\x89PNG", true, false},
                                           FormatCase{"picture.png", "picture.png", "\x89PNG", true, false},
                                           FormatCase{"drawing.ink", "drawing.ink", "# Inkora drawing", true, false},
                                           FormatCase{"picture.bmp", "picture.bmp", "BM", true, true},
                                           FormatCase{"picture.jpg", "picture.jpg", "\xFF\xD8\xFF", false, true}));

// The first Save has no name yet and asks for one. The count of file questions then has to stay at
// 1 through the second Save, while the file must hold the new stroke.
TEST_F(AppDocumentTest, SaveOfANamedDocumentAsksNothing)
{
    m_fileAnswers.push_back(Path("named.png"));
    m_frame->OnCommand(ID_FILE_SAVE);
    ASSERT_EQ(m_fileQuestions.size(), 1u);
    DrawStroke();
    m_frame->OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(m_fileQuestions.size(), 1u);
    EXPECT_FALSE(m_doc->IsModified());
    // Canvas() delivers RGB888, and QImage equality includes the format, so the loaded file is
    // converted before comparing.
    EXPECT_EQ(QImage(Path("named.png")).convertToFormat(QImage::Format_RGB888), Canvas());
}

TEST_F(AppDocumentTest, OpenDrawsPictureAtTopLeftAtItsOwnSize)
{
    const QString path = Path("red.png");
    ASSERT_TRUE(SolidPicture({50, 40}, Qt::red).save(path));
    // Moves away from the start-up brush, so that the pen check at the end can tell a reset from a
    // pen that was not touched.
    m_frame->OnCommand(ID_PEN);
    m_fileAnswers.push_back(path);
    m_frame->OnCommand(ID_FILE_OPEN);

    const QImage canvas = Canvas();
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::red));
    // A 50 x 40 picture covers x 0 to 49 and y 0 to 39, so this is its last pixel. The two strips
    // compared below, right of x = 49 and under y = 39, together make up the rest of the canvas.
    EXPECT_EQ(canvas.pixelColor(49, 39), QColor(Qt::red));
    // Beyond it, the freshly reset canvas.
    EXPECT_EQ(canvas.copy(50, 0, canvas.width() - 50, canvas.height()),
              m_fresh.copy(50, 0, canvas.width() - 50, canvas.height()));
    EXPECT_EQ(canvas.copy(0, 40, 50, canvas.height() - 40), m_fresh.copy(0, 40, 50, canvas.height() - 40));
    // The reset also restores the start-up pen.
    EXPECT_EQ(m_view->m_canvas.m_nPenType, PENTYPE_BRUSH);
    EXPECT_EQ(m_view->m_canvas.GetWidth(), 9);
    EXPECT_EQ(Str(ShownTitle()), "red.png - Inkora");
}

TEST_F(AppDocumentTest, PictureLargerThanTheViewOpensWholeAndSavesWhole)
{
    // 3000 x 2000 in a view of at most 800 x 600, with a pattern in every
    // corner: the canvas takes the picture's size, and saving it again
    // writes the same size and the same pixels.
    m_frame->showNormal();
    // Frame size minus view size is what the menu, bars and borders take. Adding 800 x 600 to it
    // gives a frame whose view has about that size.
    m_frame->resize(m_frame->size() - m_view->size() + QSize(800, 600));
    // Lets the pending resize and layout events run before the view is measured.
    QCoreApplication::processEvents();
    ASSERT_LE(m_view->width(), 800);
    ASSERT_LE(m_view->height(), 600);
    QImage picture(3000, 2000, QImage::Format_RGB32);
    // The three channels repeat at different distances, so a shifted, cropped or scaled copy would
    // not match. The last pixel (2999, 1999), for example, has red 2999 % 251 = 238, green 1999 %
    // 241 = 71 and blue (428 + 399) % 256 = 59.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 251, y % 241, (x / 7 + y / 5) % 256));
    const QString path = Path("large.png");
    ASSERT_TRUE(picture.save(path));
    ASSERT_TRUE(m_app->OpenDocumentFile(path));
    EXPECT_EQ(m_view->m_canvas.m_nWidth, 3000);
    EXPECT_EQ(m_view->m_canvas.m_nHeight, 2000);
    EXPECT_EQ(Canvas(), picture.convertToFormat(QImage::Format_RGB888));
    // It opens whole; at 100 % the view scrolls to every part of it.
    EXPECT_LT(m_view->Transform().Zoom(), 1);
    m_frame->OnCommand(ID_VIEW_ZOOM_100);
    // The scroll range is the canvas size minus the visible part; a viewport of 800 x 600 would
    // give (2200, 1400). The real viewport size is used because it may be smaller.
    EXPECT_EQ(m_view->Transform().MaxScroll(),
              QPoint(3000 - m_view->Transform().ViewportSize().width(),
                     2000 - m_view->Transform().ViewportSize().height()));

    // Save asks for a name, proposing the picture's own (a PNG); saving over
    // the picture is confirmed first (gone meanwhile, so it is surely ours).
    ASSERT_TRUE(QFile::remove(path));
    m_fileAnswers.push_back(path);
    m_answers.push_back(BoxAnswer::Yes);
    m_frame->OnCommand(ID_FILE_SAVE);
    ASSERT_EQ(m_fileQuestions.size(), 1u);
    // An opened picture does not become the document's own file, so Save still asks, but it
    // proposes the full path the picture came from.
    EXPECT_EQ(Str(m_fileQuestions[0].suggested), Str(path));
    ASSERT_EQ(m_boxes.size(), 1u);
    const QImage saved(path);
    EXPECT_EQ(saved.size(), QSize(3000, 2000));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), picture);
}

// The canvas takes the larger of view and picture in each direction separately. A picture of 30 x
// 900 keeps the view's width, and makes the canvas 900 high unless the view is higher still.
TEST_F(AppDocumentTest, SmallPictureKeepsTheCanvasAtTheViewsSize)
{
    const QString path = Path("small.png");
    ASSERT_TRUE(SolidPicture({30, 900}, Qt::blue).save(path));   // narrow but tall
    ASSERT_TRUE(m_app->OpenDocumentFile(path));
    EXPECT_EQ(m_view->m_canvas.m_nWidth, m_fresh.width());
    EXPECT_EQ(m_view->m_canvas.m_nHeight, std::max(900, m_fresh.height()));
    // The picture's last pixel, to show that the tall part below the view was not cut off.
    EXPECT_EQ(Canvas().pixelColor(29, 899), QColor(Qt::blue));
}

TEST_F(AppDocumentTest, ZeroByteFileOpensAsResetCanvas)
{
    const QString path = Path("empty.ink");
    WriteFile(path, QByteArray());
    // Another pen and a stroke give the opening something to undo; without them the checks for a
    // reset canvas and brush would prove nothing.
    m_frame->OnCommand(ID_WATERPEN);
    DrawStroke();
    m_answers.push_back(BoxAnswer::No);
    m_fileAnswers.push_back(path);
    m_frame->OnCommand(ID_FILE_OPEN);

    EXPECT_EQ(Canvas(), m_fresh);
    EXPECT_EQ(m_view->m_canvas.m_nPenType, PENTYPE_BRUSH);
    // An empty file is a successful open, not an error: the document takes its name, is unmodified
    // and enters the recent-file list.
    EXPECT_EQ(Str(ShownTitle()), "empty.ink - Inkora");
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(Str((*m_app->GetRecentFileList())[0]), Str(path));
    EXPECT_EQ(m_boxes.size(), 1u);   // only the save question
}

struct BrokenCase {
    const char* name;
    // Selects how the test prepares the path. The enum is declared together with its member, and
    // its values are written as BrokenCase::Text and so on.
    enum Kind { Text, TruncatedPng, Missing, Folder, TooLarge } kind;
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppBrokenFileTest : public AppFixture, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(AppBrokenFileTest, OpenFailsNamingTheFileAndKeepsTheDrawing)
{
    const BrokenCase& c = GetParam();
    const QString path = Path(QString::fromUtf8(c.name));
    switch (c.kind) {
    case BrokenCase::Text:
        WriteFile(path, "this is not a picture\n");
        break;
    case BrokenCase::TruncatedPng: {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(SolidPicture({64, 64}, Qt::green).save(&buffer, "PNG"));
        // 40 bytes keep the 8-byte signature and the whole 25-byte header chunk, plus 7 bytes of
        // what follows. The file is therefore recognisable as a PNG, but none of its pixel data is
        // left.
        WriteFile(path, png.left(40));
        break;
    }
    // Nothing is created, so the path does not exist when it is opened.
    case BrokenCase::Missing:
        break;
    // A path that exists and carries a picture's extension, yet cannot be read as a file.
    case BrokenCase::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case BrokenCase::TooLarge: {
        // A real PNG whose header says 40000 x 40000 pixels: 4.8 GB of canvas.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(SolidPicture({4, 4}, Qt::green).save(&buffer, "PNG"));
        // 0x9C40 is 156 * 256 + 64 = 40000. The cast is needed because 0x9C does not fit a signed
        // char, and braces forbid narrowing.
        const char side[4] = {0, 0, char(0x9C), 0x40};   // 40000, big-endian
        // After the 8-byte signature come the chunk's length and type, 4 bytes each, so the width
        // starts at byte 16 and the height at byte 20.
        png.replace(16, 4, side, 4);
        png.replace(20, 4, side, 4);
        // The header chunk's checksum over its type and data (bytes 12 to 28).
        quint32 crc = 0xFFFFFFFFu;
        // 17 bytes in all: 4 of type and 13 of header data. The quint8 cast keeps bytes above 0x7F
        // from being sign-extended into the upper bits of the sum.
        for (int i = 12; i < 29; ++i) {
            crc ^= quint8(png[i]);
            // 0u - (crc & 1u) has all bits set when the lowest bit is 1 and is 0 otherwise, so the
            // polynomial is applied just when a 1 is shifted out, without a branch.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        const char sum[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        // The checksum follows the 13 data bytes, at 16 + 13 = 29, highest byte first. With the
        // old sum a decoder could reject the header as damaged, and the size would not be what
        // fails.
        png.replace(29, 4, sum, 4);
        WriteFile(path, png);
        break;
    }
    }
    // An unsaved stroke makes two things visible: the save question is asked first, and the
    // drawing must survive although that question is answered with No.
    DrawStroke();
    const QImage drawn = Canvas();
    const QString title = ShownTitle();

    m_answers.push_back(BoxAnswer::No);
    // No permits dropping the drawing, but it may be dropped only once the new file has turned out
    // to be readable. The comparisons below check this for the canvas, title, modified flag, path
    // name and recent-file list.
    EXPECT_FALSE(m_app->OpenDocumentFile(path));

    ASSERT_EQ(m_boxes.size(), 2u);   // the save question, then the error
    EXPECT_TRUE(m_boxes[1].contains(QDir::toNativeSeparators(path))) << Str(m_boxes[1]);
    if (c.kind == BrokenCase::TooLarge) {
        EXPECT_TRUE(m_boxes[1].contains(QStringLiteral("40000 x 40000"))) << Str(m_boxes[1]);
    }
    EXPECT_EQ(Canvas(), drawn);
    EXPECT_EQ(ShownTitle(), title);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_TRUE(m_doc->GetPathName().isEmpty());
    EXPECT_EQ(m_app->GetRecentFileList()->GetSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, AppBrokenFileTest,
                         ::testing::Values(BrokenCase{"notes.txt", BrokenCase::Text},
                                           BrokenCase{"cut.png", BrokenCase::TruncatedPng},
                                           BrokenCase{"gone.png", BrokenCase::Missing},
                                           BrokenCase{"folder.png", BrokenCase::Folder},
                                           BrokenCase{"huge.png", BrokenCase::TooLarge}));

TEST_F(AppDocumentTest, FailedSaveIsReportedAndLeavesDocumentModified)
{
    DrawStroke();
    // The folders do not exist, so the file cannot be created there.
    const QString path = Path("no/such/folder/x.png");
    m_fileAnswers.push_back(path);
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QDir::toNativeSeparators(path))) << Str(m_boxes[0]);
    EXPECT_TRUE(m_doc->IsModified());
    // The title still shows the untitled name with its star: a failed Save As must not take over
    // the name that was chosen.
    EXPECT_EQ(Str(ShownTitle()), "无标题* - Inkora");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(m_app->GetRecentFileList()->GetSize(), 0);
}

TEST_F(AppDocumentTest, FailedWriteKeepsTheOlderFile)
{
    const QString path = Path("good.png");
    ASSERT_TRUE(SolidPicture({8, 8}, Qt::yellow).save(path));
    const QByteArray before = ReadAll(path);
    QString reason;
    // A picture the writer refuses fails after the temporary file was begun.
    EXPECT_FALSE(WritePictureFile(path, QImage(), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(ReadAll(path), before);
    // The exact list of files also shows that the temporary file is gone after the failure.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"good.png"});
}

enum class CloseBy { ExitCommand, CloseBox };

// One way of closing with one answer. Yes without a name means that Save As is cancelled, and this
// must cancel the closing too.
struct CloseCase {
    CloseBy by;
    BoxAnswer answer;
    bool chooseFile;   // for Yes: a name is given in Save As
    bool staysOpen;
};

void PrintTo(const CloseCase& c, std::ostream* os)
{
    // Indexed by the numeric value of BoxAnswer, so the order has to follow that enum.
    const char* const answers[] = {"ok", "yes", "no", "cancel"};
    *os << (c.by == CloseBy::ExitCommand ? "exit-" : "closebox-") << answers[int(c.answer)]
        << (c.chooseFile ? "-named" : "");
}

class AppCloseTest : public AppFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AppCloseTest, ModifiedDrawingIsOfferedForSavingFirst)
{
    const CloseCase& c = GetParam();
    DrawStroke();
    m_answers.push_back(c.answer);
    if (c.chooseFile)
        m_fileAnswers.push_back(Path("kept.png"));
    if (c.by == CloseBy::ExitCommand)
        m_frame->GetCommandAction(ID_APP_EXIT)->trigger();
    else
        m_frame->close();

    // Exactly one question, whichever way the window is closed: the exit command and the close box
    // must not ask twice.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(Str(m_boxes[0]), "是否将更改保存到 无标题?");
    EXPECT_EQ(m_frame->isVisible(), c.staysOpen);
    EXPECT_EQ(QFileInfo::exists(Path("kept.png")), c.chooseFile);
    // Only a save makes the document clean; No closes with the drawing unsaved.
    EXPECT_EQ(bool(m_doc->IsModified()), !c.chooseFile);
}

// The Yes rows differ just in whether a file name is given: with one the drawing is saved and the
// window closes, without one it stays open.
INSTANTIATE_TEST_SUITE_P(Answers, AppCloseTest,
                         ::testing::Values(CloseCase{CloseBy::ExitCommand, BoxAnswer::Cancel, false, true},
                                           CloseCase{CloseBy::ExitCommand, BoxAnswer::No, false, false},
                                           CloseCase{CloseBy::ExitCommand, BoxAnswer::Yes, true, false},
                                           CloseCase{CloseBy::ExitCommand, BoxAnswer::Yes, false, true},
                                           CloseCase{CloseBy::CloseBox, BoxAnswer::Cancel, false, true},
                                           CloseCase{CloseBy::CloseBox, BoxAnswer::No, false, false}));

TEST_F(AppDocumentTest, UnmodifiedDocumentClosesWithoutQuestion)
{
    // No answer is queued, and the empty m_boxes shows that none was needed.
    m_frame->OnCommand(ID_APP_EXIT);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(m_frame->isVisible());
}

TEST_F(AppDocumentTest, OpeningTheOpenDocumentAgainReloadsItFromDisk)
{
    const QString path = Path("same.png");
    ASSERT_TRUE(SolidPicture({20, 20}, Qt::red).save(path));
    ASSERT_TRUE(m_app->OpenDocumentFile(path));
    const QImage opened = Canvas();
    DrawStroke();
    const QImage drawn = Canvas();
    // Makes sure the stroke is visible; otherwise keeping the edits and reloading the file would
    // look alike.
    ASSERT_NE(drawn, opened);

    // Cancel at the save question: nothing happens.
    m_answers.push_back(BoxAnswer::Cancel);
    // A cancelled open reports false, the same result as a file that cannot be read, but without
    // an error box.
    EXPECT_FALSE(m_app->OpenDocumentFile(path));
    EXPECT_EQ(Canvas(), drawn);
    EXPECT_TRUE(m_doc->IsModified());

    // No: the edits are thrown away and the file comes back.
    m_answers.push_back(BoxAnswer::No);
    EXPECT_TRUE(m_app->OpenDocumentFile(path));
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(Canvas(), opened);
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(Str(ShownTitle()), "same.png - Inkora");

    // The file changed on disk behind our back: reopening shows the new one,
    // without a question, since nothing was drawn.
    ASSERT_TRUE(SolidPicture({20, 20}, Qt::green).save(path));
    // Reopening the path that is already open has to read the file again instead of just keeping
    // the current document.
    EXPECT_TRUE(m_app->OpenDocumentFile(path));
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(Canvas().pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(AppDocumentTest, NewMakesTheDocumentUntitledSoSaveAsksForAName)
{
    const QString path = Path("drawing.png");
    ASSERT_TRUE(SolidPicture({20, 20}, Qt::red).save(path));
    ASSERT_TRUE(m_app->OpenDocumentFile(path));
    DrawStroke();
    m_answers.push_back(BoxAnswer::No);
    m_frame->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(Str(ShownTitle()), "无标题 - Inkora");
    EXPECT_TRUE(m_doc->GetPathName().isEmpty());
    EXPECT_FALSE(m_doc->IsModified());

    DrawStroke();
    m_frame->OnCommand(ID_FILE_SAVE);   // asks for a name (answered: cancel)
    ASSERT_EQ(m_fileQuestions.size(), 1u);
    EXPECT_EQ(Str(m_fileQuestions[0].suggested), "无标题.png");
    // The file opened earlier still holds its plain red picture, so neither the answer No nor the
    // Save after New wrote to the old path.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), SolidPicture({20, 20}, Qt::red));
}

// Five files are opened for four places, so the oldest, f1.png, must fall out.
TEST_F(AppDocumentTest, RecentFilesKeepFourNewestFirstAndPersist)
{
    QStringList files;
    for (int i = 1; i <= 5; ++i) {
        files.append(Path(QStringLiteral("f%1.png").arg(i)));
        ASSERT_TRUE(SolidPicture({4, 4}, Qt::black).save(files.last()));
        ASSERT_TRUE(m_app->OpenDocumentFile(files.last()));
    }
    const CRecentFileList& list = *m_app->GetRecentFileList();
    ASSERT_EQ(list.GetSize(), 4);
    // files[4 - i] runs backwards: entry 0 is f5.png and entry 3 is f2.png.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Str(list[i]), Str(files[4 - i]));

    // Stored under the program's key, as File1 ... File4.
    QSettings settings(QString::fromUtf8(kRegistryKey), QStringLiteral("Inkora"));
    EXPECT_EQ(Str(settings.value("Recent File List/File1").toString()), Str(files[4]));
    EXPECT_EQ(Str(settings.value("Recent File List/File4").toString()), Str(files[1]));

    // The File menu lists them in place of the grayed placeholder.
    m_frame->OnUpdateCmdUI();
    const std::vector<QAction*>& entries = m_frame->GetRecentFileActions();
    ASSERT_EQ(entries.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const QString text = entries[size_t(i)]->text();
        // The & makes the number the entry's shortcut key. Entry 0 starts with "&1 " and ends with
        // f5.png.
        EXPECT_TRUE(text.startsWith(QStringLiteral("&%1 ").arg(i + 1))) << Str(text);
        EXPECT_TRUE(text.endsWith(QStringLiteral("f%1.png").arg(5 - i))) << Str(text);
        EXPECT_EQ(Str(entries[size_t(i)]->statusTip()), "打开此文档");
    }
    // Once there are real entries, the placeholder is expected to be hidden, not merely disabled.
    for (QAction* action : m_frame->GetMenu(0)->actions()) {
        if (action->text() == QStringLiteral("最近的文件")) {
            EXPECT_FALSE(action->isVisible());
        }
    }

    // Choosing the third opens f3.png (a picture: the new drawing's
    // background, the file itself not its name) and moves it to the top.
    entries[2]->trigger();
    EXPECT_EQ(Str(m_doc->GetSourcePicture()), Str(files[2]));
    EXPECT_TRUE(m_doc->GetPathName().isEmpty());
    EXPECT_EQ(Str(list[0]), Str(files[2]));

    // A restart reads the same list back.
    StartApp({});
    // Taken anew from m_app, because the reference above was bound before the restart.
    const CRecentFileList& again = *m_app->GetRecentFileList();
    ASSERT_EQ(again.GetSize(), 4);
    EXPECT_EQ(Str(again[0]), Str(files[2]));
    EXPECT_EQ(Str(again[1]), Str(files[4]));
}

TEST_F(AppDocumentTest, RecentFileThatVanishedIsReportedAndDropped)
{
    const QString kept = Path("kept.png");
    const QString gone = Path("gone.png");
    ASSERT_TRUE(SolidPicture({4, 4}, Qt::black).save(kept));
    ASSERT_TRUE(SolidPicture({4, 4}, Qt::black).save(gone));
    // The order of opening matters: kept.png comes last and takes the top, so gone.png is entry 1,
    // the one triggered below.
    ASSERT_TRUE(m_app->OpenDocumentFile(gone));
    ASSERT_TRUE(m_app->OpenDocumentFile(kept));
    ASSERT_TRUE(QFile::remove(gone));

    m_frame->OnUpdateCmdUI();
    ASSERT_EQ(m_frame->GetRecentFileActions().size(), 2u);
    m_frame->GetRecentFileActions()[1]->trigger();

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QDir::toNativeSeparators(gone)));
    // The failed open leaves the current picture in place; only the list loses its entry.
    EXPECT_EQ(Str(m_doc->GetSourcePicture()), Str(kept));
    ASSERT_EQ(m_app->GetRecentFileList()->GetSize(), 1);
    // The menu is compared with the shortened list after another update, as it would be when shown
    // next.
    m_frame->OnUpdateCmdUI();
    EXPECT_EQ(m_frame->GetRecentFileActions().size(), 1u);
}

TEST_F(AppDocumentTest, CommandLineFileIsOpened)
{
    const QString path = Path("start.png");
    ASSERT_TRUE(SolidPicture({30, 30}, Qt::magenta).save(path));
    // The switch stands before the file to show that it is passed over and not taken for the
    // file's name.
    StartApp({QStringLiteral("-someswitch"), path});
    EXPECT_EQ(Str(ShownTitle()), "start.png - Inkora");
    EXPECT_EQ(Canvas().pixelColor(29, 29), QColor(Qt::magenta));
    EXPECT_TRUE(m_frame->isMaximized());
}

TEST_F(AppDocumentTest, BrokenCommandLineFileLeavesUntitledDocument)
{
    const QString path = Path("broken.png");
    WriteFile(path, "garbage");
    // The broken file is reported during the start, and the program still comes up with an empty,
    // untitled drawing instead of ending.
    StartApp({path});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(Str(ShownTitle()), "无标题 - Inkora");
    EXPECT_TRUE(m_frame->isVisible());
}

} // namespace

namespace {

// A view too small to hold a canvas.
class NoCanvasAccess : public CCanvasAccess {
public:
    QImage GetCanvasPicture() const override { return QImage(); }
    void ResetCanvas() override {}
    bool PutPicture(const QImage&) override { return false; }
};

TEST_F(AppDocumentTest, SaveWithoutCanvasIsReportedNotWritten)
{
    // Declared before the document that receives its address, so it is destroyed after it.
    NoCanvasAccess access;
    // A separate document, not the window's own, so that it can be given the access without a
    // canvas.
    CInkoraDoc doc;
    doc.SetCanvasAccess(&access);
    doc.OnNewDocument();
    doc.SetModifiedFlag();
    const QString path = Path("nothing.png");
    EXPECT_FALSE(doc.DoSave(path));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QStringLiteral("没有可保存的画布"))) << Str(m_boxes[0]);
    EXPECT_FALSE(QFileInfo::exists(path));
    // A refused save must leave the change flag set, or the drawing could later be closed without
    // a question.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Str(doc.GetTitle()), "无标题");
}

} // namespace

namespace {

TEST_F(AppDocumentTest, RecentFileNamesAreShortenedForTheMenu)
{
    const QString longName = QStringLiteral("/tmp/a-file-name-far-longer-than-the-menu-allows.png");
    // The cases in turn: a file in the current folder shows its bare name; a short path stays as
    // it is; a long one loses its leading folders to "/.../", here leaving 29 characters where one
    // more folder, name/, would make 34; a name that is too long by itself is shown whole, without
    // its folder.
    const std::pair<QString, const char*> cases[] = {
        {QDir::currentPath() + QStringLiteral("/here.png"), "here.png"},
        {QStringLiteral("/a/b.png"), "/a/b.png"},
        {QStringLiteral("/very/long/folder/name/that/goes/on/picture.png"), "/.../that/goes/on/picture.png"},
        {longName, "a-file-name-far-longer-than-the-menu-allows.png"},
    };
    CRecentFileList& list = *m_app->GetRecentFileList();
    for (const auto& [path, shown] : cases) {
        // The added path goes to the front, so entry 0 is the one just added. The files need not
        // exist, since just their names are handled here.
        m_app->AddToRecentFileList(path);
        EXPECT_EQ(Str(list.GetDisplayName(0)), shown) << Str(path);
    }
}

} // namespace
