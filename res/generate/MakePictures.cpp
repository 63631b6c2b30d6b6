// Draws the program's pictures: the toolbar strip (20 buttons of 16 x 15 in
// the 16-colour palette) and the application icon in 64, 48, 32, 24 and 16
// pixels. Run once by make-pictures.sh; its output is committed under res/.
//
// Toolbar buttons are pixel art: each picture is 15 rows of 16 characters,
// one character a palette colour, '.' the background. The background is
// silver, which the program turns into the toolbar's own colour when it loads
// the strip (the classic button-face convention).
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;

// The standard 16-colour palette in its usual order; the letters name them in
// the pictures below (lower case dark, upper case light).
struct PaletteEntry {
    char letter;
    QRgb rgb;
};
const PaletteEntry kPalette[16] = {
    {'k', qRgb(0, 0, 0)},       {'r', qRgb(128, 0, 0)},     {'g', qRgb(0, 128, 0)},
    {'y', qRgb(128, 128, 0)},   {'b', qRgb(0, 0, 128)},     {'m', qRgb(128, 0, 128)},
    {'c', qRgb(0, 128, 128)},   {'.', qRgb(192, 192, 192)}, {'d', qRgb(128, 128, 128)},
    {'R', qRgb(255, 0, 0)},     {'G', qRgb(0, 255, 0)},     {'Y', qRgb(255, 255, 0)},
    {'B', qRgb(0, 0, 255)},     {'M', qRgb(255, 0, 255)},   {'C', qRgb(0, 255, 255)},
    {'w', qRgb(255, 255, 255)},
};

using Picture = std::vector<std::string>;

constexpr int kButtonCount = 20;

// In toolbar order.
const Picture kButtons[kButtonCount] = {
    // New: a blank page with a folded corner.
    {"................",
     "...kkkkkkkk.....",
     "...kwwwwwwkk....",
     "...kwwwwwwkwk...",
     "...kwwwwwwkkkk..",
     "...kwwwwwwwwwk..",
     "...kwwwwwwwwwk..",
     "...kwwwwwwwwwk..",
     "...kwwwwwwwwwk..",
     "...kwwwwwwwwwk..",
     "...kwwwwwwwwwk..",
     "...kwwwwwwwwwk..",
     "...kwwwwwwwwwk..",
     "...kkkkkkkkkkk..",
     "................"},
    // Open: a folder whose front flap swings open, with an arrow.
    {"................",
     "..........kkk...",
     ".........k...k.k",
     "..............kk",
     ".kkkk........kkk",
     "kyyyykkkkkk.....",
     "kyyyyyyyyyk.....",
     "kyyyyyyyyyk.....",
     "kyyyykkkkkkkkkk.",
     "kyyykYYYYYYYYYk.",
     "kyykYYYYYYYYYk..",
     "kykYYYYYYYYYk...",
     "kkYYYYYYYYYk....",
     "kkkkkkkkkkk.....",
     "................"},
    // Save: a floppy disk.
    {"................",
     ".kkkkkkkkkkkkk..",
     ".kbkwwwwwwwkbk..",
     ".kbkwwwwwwwkbk..",
     ".kbkwwwwwwwkbk..",
     ".kbkwwwwwwwkbk..",
     ".kbbkkkkkkkbbk..",
     ".kbbbbbbbbbbbk..",
     ".kbbkkkkkkkkbk..",
     ".kbbkddkwwdkbk..",
     ".kbbkddkwwdkbk..",
     ".kbbkddkwwdkbk..",
     ".kbbkddddddkbk..",
     ".kkkkkkkkkkkkk..",
     "................"},
    // Cut: scissors, blades up, handles down.
    {"................",
     "....k.....k.....",
     "....k.....k.....",
     "....kk...kk.....",
     ".....k...k......",
     ".....kk.kk......",
     "......kkk.......",
     ".......k........",
     "......bkb.......",
     "....bbb.bbb.....",
     "...b..b.b..b....",
     "...b..b.b..b....",
     "...b..b.b..b....",
     "....bb...bb.....",
     "................"},
    // Copy: two overlapping pages with lines of text.
    {"kkkkkkkk........",
     "kwwwwwwk........",
     "kwkkkkwk........",
     "kwwwwwwk........",
     "kwkkkkwk........",
     "kwwwwkkkkkkkkk..",
     "kwkkkkwwwwwwwk..",
     "kwwwwkwkkkkkwk..",
     "kwkkkkwwwwwwwk..",
     "kkkkkkwkkkkkwk..",
     ".....kwwwwwwwk..",
     ".....kwkkkkkwk..",
     ".....kwwwwwwwk..",
     ".....kwwwwwwwk..",
     ".....kkkkkkkkk.."},
    // Paste: a clipboard with a page on it.
    {".....kkkk.......",
     ".kkkkkwwkkkkk...",
     ".kyykddddkyyk...",
     ".kyyykkkkyyyk...",
     ".kyyyyyyyyyyk...",
     ".kyyyyykkkkkkkk.",
     ".kyyyyykwwwwwwk.",
     ".kyyyyykwkkkkwk.",
     ".kyyyyykwwwwwwk.",
     ".kyyyyykwkkkkwk.",
     ".kyyyyykwwwwwwk.",
     ".kyyyyykwkkkwwk.",
     ".kyyyyykwwwwwwk.",
     ".kkkkkkkwwwwwwk.",
     ".......kkkkkkkk."},
    // Print: a printer with a sheet going in and one coming out.
    {"................",
     "....kkkkkkkk....",
     "....kwwwwwwk....",
     "....kwkkkkwk....",
     "....kwwwwwwk....",
     "..kkkkkkkkkkkk..",
     ".kwwwwwwwwwwwwk.",
     ".kddddddddddddk.",
     ".kddddddddddGdk.",
     ".kddddddddddddk.",
     ".kkkkkkkkkkkkkk.",
     "..kwwwwwwwwwwk..",
     "..kwkkkkkkkkwk..",
     "..kwwwwwwwwwwk..",
     "..kkkkkkkkkkkk.."},
    // About: a question mark.
    {"................",
     ".....bbbbbb.....",
     "....bbbbbbbb....",
     "....bbb..bbb....",
     ".........bbb....",
     "........bbb.....",
     ".......bbb......",
     "......bbb.......",
     "......bbb.......",
     "......bbb.......",
     "................",
     "......bbb.......",
     "......bbb.......",
     "................",
     "................"},
    // Pen: a white zigzag stroke (outlined so it shows on a light toolbar).
    {"................",
     "................",
     "................",
     "....kk......kk..",
     "...kwwk....kwwk.",
     "..kwwwwk..kwwwk.",
     ".kwwkkwwkkwwkk..",
     "kwwk..kwwwwk....",
     "kwk....kwwk.....",
     ".k......kk......",
     "................",
     "................",
     "................",
     "................",
     "................"},
    // Brush: a red brush stroke, heavy at its start and thinning out.
    {"................",
     "................",
     "..........rr....",
     "........rrRRr...",
     "......rrRRRRr...",
     ".....rRRRRRRr...",
     "....rRRRRRRr....",
     "...rRRRRRrr.....",
     "..rRRRRrr.......",
     "..rRRRr.........",
     ".rRRRr..........",
     ".rRRr...........",
     ".rRr............",
     "..r.............",
     "................"},
    // Highlighter: a green letter Y.
    {"................",
     ".gGGg.....gGGg..",
     "..gGGg...gGGg...",
     "...gGGg.gGGg....",
     "....gGGgGGg.....",
     ".....gGGGg......",
     "......gGg.......",
     "......gGg.......",
     "......gGg.......",
     "......gGg.......",
     "......gGg.......",
     "......gGg.......",
     "....gGGGGGg.....",
     "................",
     "................"},
    // Water pen: a blue letter S.
    {"................",
     "................",
     ".....BBBBBB.....",
     "....BBBBBBBB....",
     "...BBB....BB....",
     "...BBB..........",
     "....BBBBB.......",
     ".....BBBBBB.....",
     "........BBBB....",
     "..........BBB...",
     "...BB.....BBB...",
     "...BBBBBBBBB....",
     "....BBBBBBB.....",
     "................",
     "................"},
    // Line: a white diagonal line (outlined).
    {"................",
     ".............kk.",
     "............kwwk",
     "...........kwwk.",
     "..........kwwk..",
     ".........kwwk...",
     "........kwwk....",
     ".......kwwk.....",
     "......kwwk......",
     ".....kwwk.......",
     "....kwwk........",
     "...kwwk.........",
     "..kwwk..........",
     "..kwk...........",
     "...k............"},
    // Width: black bars, one to four pixels thick.
    {"................",
     "..kkkkkkkkkkkk..",
     "................",
     "..kkkkkkkkkkkk..",
     "..kkkkkkkkkkkk..",
     "................",
     "..kkkkkkkkkkkk..",
     "..kkkkkkkkkkkk..",
     "..kkkkkkkkkkkk..",
     "................",
     "..kkkkkkkkkkkk..",
     "..kkkkkkkkkkkk..",
     "..kkkkkkkkkkkk..",
     "..kkkkkkkkkkkk..",
     "................"},
    // Colour: a magenta letter C.
    {"................",
     "................",
     ".....MMMMMM.....",
     "....MMMMMMMM....",
     "...MMM....MMM...",
     "...MMM..........",
     "...MMM..........",
     "...MMM..........",
     "...MMM..........",
     "...MMM..........",
     "...MMM....MMM...",
     "....MMMMMMMM....",
     ".....MMMMMM.....",
     "................",
     "................"},
    // Background colour: a black letter B.
    {"................",
     "................",
     "...kkkkkkkk.....",
     "...kkk...kkk....",
     "...kkk...kkk....",
     "...kkk...kkk....",
     "...kkkkkkkk.....",
     "...kkk...kkk....",
     "...kkk....kkk...",
     "...kkk....kkk...",
     "...kkk...kkk....",
     "...kkkkkkkk.....",
     "................",
     "................",
     "................"},
    // Undo: an arrow bending back to the left.
    {"................",
     "................",
     "....k...........",
     "...kk...........",
     "..kbkkkkkkk.....",
     ".kbbbbbbbbbk....",
     "..kbkkkkkkbbk...",
     "...kk.....kbbk..",
     "....k......kbk..",
     "...........kbk..",
     "..........kbbk..",
     "........kkbbk...",
     "........kkkk....",
     "................",
     "................"},
    // Redo: the same arrow bending to the right.
    {"................",
     "................",
     "...........k....",
     "...........kk...",
     ".....kkkkkkkbk..",
     "....kbbbbbbbbbk.",
     "...kbbkkkkkkbk..",
     "..kbbk.....kk...",
     "..kbk......k....",
     "..kbk...........",
     "..kbbk..........",
     "...kbbkk........",
     "....kkkk........",
     "................",
     "................"},
    // Eraser: a pink and white block lying on a slant.
    {"................",
     "................",
     "........kkkkk...",
     ".......kMMMMMk..",
     "......kMMMMMkk..",
     ".....kMMMMMkMk..",
     "....kMMMMMkMMk..",
     "...kwwwwwkMMk...",
     "..kwwwwwkMMk....",
     ".kwwwwwkMMk.....",
     ".kwwwwwkMk......",
     ".kwwwwwkk.......",
     "..kkkkkk........",
     "................",
     "................"},
    // Stroke eraser: the eraser over a stroke of ink.
    {"................",
     "........kkkkk...",
     ".......kMMMMMk..",
     "......kMMMMMkk..",
     ".....kMMMMMkMk..",
     "....kwwwwwkMMk..",
     "...kwwwwwkMMk...",
     "...kwwwwwkMk....",
     "...kwwwwwkk.....",
     "....kkkkk.......",
     "................",
     "BB..........BBB.",
     ".BBB......BBB...",
     "...BBBBBBBB.....",
     "................"},
};

bool MakeToolbarStrip(const QString& path)
{
    std::map<char, int> index;
    QList<QRgb> colors;
    for (int i = 0; i < 16; ++i) {
        index[kPalette[i].letter] = i;
        colors.append(kPalette[i].rgb);
    }
    QImage strip(kButtonWidth * kButtonCount, kButtonHeight, QImage::Format_Indexed8);
    strip.setColorTable(colors);
    for (int button = 0; button < kButtonCount; ++button) {
        const Picture& picture = kButtons[button];
        if (picture.size() != size_t(kButtonHeight)) {
            std::fprintf(stderr, "button %d: %zu rows\n", button, picture.size());
            return false;
        }
        for (int y = 0; y < kButtonHeight; ++y) {
            const std::string& row = picture[size_t(y)];
            if (row.size() != size_t(kButtonWidth)) {
                std::fprintf(stderr, "button %d row %d: %zu columns\n", button, y, row.size());
                return false;
            }
            for (int x = 0; x < kButtonWidth; ++x) {
                const auto found = index.find(row[size_t(x)]);
                if (found == index.end()) {
                    std::fprintf(stderr, "button %d row %d: unknown colour '%c'\n", button, y, row[size_t(x)]);
                    return false;
                }
                strip.setPixel(button * kButtonWidth + x, y, uint(found->second));
            }
        }
    }
    return strip.save(path, "PNG");
}

// The icon: a writing brush lying on the diagonal, orange handle at the top
// right, black tip at the bottom left. Drawn in a 64-unit square and scaled,
// with lines kept at least about a pixel wide at the small sizes.
QImage MakeIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = size / 64.0;
    p.scale(scale, scale);
    // Brush along the diagonal: local y runs from the handle's end (top right)
    // to the tip (bottom left).
    p.translate(32, 32);
    p.rotate(45);
    p.translate(0, 1.5);
    const qreal outline = qMax(1.0, 1.6 / scale) * (size <= 24 ? 0.8 : 1.0);

    // Handle.
    const QRectF handle(-5.2, -34, 10.4, 36);
    QLinearGradient wood(handle.left(), 0, handle.right(), 0);
    wood.setColorAt(0.0, QColor(0xC8, 0x5A, 0x00));
    wood.setColorAt(0.35, QColor(0xFF, 0xA5, 0x30));
    wood.setColorAt(1.0, QColor(0xD8, 0x68, 0x08));
    p.setPen(QPen(QColor(0x7A, 0x34, 0x00), outline));
    p.setBrush(wood);
    p.drawRoundedRect(handle, 3, 3);
    // Hanging cord loop at the handle's end (dropped at 16 px, where it smears).
    if (size > 16) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x7A, 0x34, 0x00), outline * 1.1));
        p.drawEllipse(QRectF(-2.6, -39.5, 5.2, 6.5));
    }
    // Ferrule between handle and hair.
    p.setPen(QPen(QColor(0x40, 0x28, 0x10), outline));
    p.setBrush(QColor(0x8A, 0x5A, 0x2A));
    p.drawRect(QRectF(-6, 1, 12, 5));

    // The hair: swells below the ferrule and draws to a point.
    QPainterPath hair;
    hair.moveTo(-5.6, 6);
    hair.cubicTo(-9.5, 14, -7, 24, 0, 38);
    hair.cubicTo(7, 24, 9.5, 14, 5.6, 6);
    hair.closeSubpath();
    p.setPen(QPen(Qt::black, outline * 0.6));
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawPath(hair);
    // A faint highlight so the hair reads as round at the large sizes.
    if (size >= 32) {
        QPainterPath shine;
        shine.moveTo(-3.4, 9);
        shine.cubicTo(-5, 15, -3.5, 22, -0.8, 30);
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shine);
    }
    p.end();
    return icon;
}

// At 16 pixels an anti-aliased diagonal turns to mush, so the small icon is
// set pixel by pixel: u is the distance across the brush's axis (the diagonal
// x + y = 15), s the position along it from the handle's end to the tip.
QImage MakeSmallIcon()
{
    const QRgb handleDark = qRgb(0x9A, 0x44, 0x00);
    const QRgb handleLight = qRgb(0xFF, 0x9A, 0x20);
    const QRgb ferrule = qRgb(0x6A, 0x44, 0x20);
    const QRgb hair = qRgb(0x10, 0x10, 0x10);
    // Greatest |u| of the hair at s = 4 ... 14: it swells, then draws to a point.
    const int hairHalfWidth[] = {3, 3, 3, 3, 2, 2, 2, 1, 1, 0, -1};
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int u = std::abs(x + y - 15);
            const int s = y - x;
            if (s >= -13 && s <= 1 && u <= 2)
                icon.setPixel(x, y, u == 2 || s == -13 ? handleDark : handleLight);
            else if (s >= 2 && s <= 3 && u <= 3)
                icon.setPixel(x, y, ferrule);
            else if (s >= 4 && s <= 14 && u <= hairHalfWidth[s - 4])
                icon.setPixel(x, y, hair);
        }
    }
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakePictures RES_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!MakeToolbarStrip(folder + "/toolbar.png"))
        return 1;
    // 16 to 64 go into the program; the desktop's icon theme takes all.
    for (int size : {256, 128, 64, 48, 32, 24, 16}) {
        const QImage icon = size == 16 ? MakeSmallIcon() : MakeIcon(size);
        if (!icon.save(folder + QString("/inkora-%1.png").arg(size), "PNG"))
            return 1;
    }
    return 0;
}
