/*
 * Lays out listed pictures with captions on one contact sheet. parseReviewList() turns the list
 * text into a title and items, and renderReviewSheet() finds and loads each item's file, then
 * paints a four-column grid. For a movie the sheet shows the first frame, which firstMovFrame()
 * cuts out by walking the atoms with childAtom() and readBe32(). The functions that return bool
 * describe a failure in `error`.
 */
#include "tools/assetgen/reviewsheet.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace assetgen {

namespace {

// The caller must make sure that four bytes exist at `at`. The step through quint8 matters where
// char is signed: a byte of 0xff would otherwise spread ones over the higher bits.
quint32 readBe32(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
        quint32(quint8(b[at + 3]));
}

// The body of the first atom of this type among the atoms of `body`; null when absent.
QByteArray childAtom(const QByteArray& body, const char* type)
{
    int at = 0;
    while (at + 8 <= body.size()) {
        const quint32 size = readBe32(body, at);
        // A size below the 8-byte header would stall or derail the walk, so it ends the search, as
        // does an atom reaching past the body. The sum is taken in 64 bits because 16 + 0xfffffff8
        // would wrap to 8 in 32 and pass the test.
        if (size < 8 || quint64(at) + size > quint64(body.size()))
            return {};
        if (body.mid(at + 4, 4) == QByteArray(type))
            return body.mid(at + 8, int(size) - 8);
        at += int(size);
    }
    return {};
}

constexpr int kSheetCellWidth = 340;
constexpr int kSheetPictureHeight = 250;
constexpr int kSheetCaptionHeight = 78;
constexpr int kSheetGap = 16;
constexpr int kSheetColumns = 4;
constexpr int kSheetTitleHeight = 48;

}  // namespace

// A null image covers every failure: a missing atom, no frames, a range outside the file or data
// that does not decode.
QImage firstMovFrame(const QByteArray& mov)
{
    // The file itself is a row of atoms, so the search starts on it like on any atom body. Each
    // step narrows to the first match, which means the first track.
    QByteArray stbl = mov;
    for (const char* type : {"moov", "trak", "mdia", "minf", "stbl"}) {
        stbl = childAtom(stbl, type);
        if (stbl.isNull())
            return {};
    }
    const QByteArray stsz = childAtom(stbl, "stsz");
    const QByteArray stco = childAtom(stbl, "stco");
    // stsz: version/flags, common size, count, sizes; stco: version/flags, count, offsets.
    if (stsz.size() < 16 || stco.size() < 12 || readBe32(stsz, 8) == 0 || readBe32(stco, 4) == 0)
        return {};
    // A common size other than 0 applies to all samples; with 0, as MovWriter writes it, the first
    // table entry counts.
    const quint32 size = readBe32(stsz, 4) ? readBe32(stsz, 4) : readBe32(stsz, 12);
    // The first chunk begins with the first sample, so its offset is the frame's position in the
    // whole file, not within mdat.
    const quint32 offset = readBe32(stco, 8);
    if (quint64(offset) + size > quint64(mov.size()))
        return {};
    return QImage::fromData(mov.mid(int(offset), int(size)), "JPG");
}

bool parseReviewList(const QString& text, QString* title, QList<ReviewItem>* items, QString* error)
{
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString first = line.section(' ', 0, 0);
        // Skipping empty sections lets several spaces separate the name from the caption.
        const QString rest = line.section(' ', 1, -1, QString::SectionSkipEmpty);
        if (rest.isEmpty()) {
            *error = "no caption in: " + line;
            return false;
        }
        if (first == "title")
            *title = rest;
        else
            items->push_back({first, rest});
    }
    if (items->isEmpty()) {
        *error = "no pictures listed";
        return false;
    }
    return true;
}

// `sheet` is assigned at the very end, so a failure leaves it unchanged.
bool renderReviewSheet(
    const QString& title, const QList<ReviewItem>& items, const QStringList& dirs, QImage* sheet, QString* error)
{
    QList<QImage> pictures;
    for (const ReviewItem& item : items) {
        QString path;
        for (const QString& dir : dirs)
            if (QFileInfo::exists(QDir(dir).filePath(item.file))) {
                path = QDir(dir).filePath(item.file);
                // The first directory holding the file wins; if the file there cannot be read,
                // later directories are not tried.
                break;
            }
        if (path.isEmpty()) {
            *error = "not found: " + item.file;
            return false;
        }
        QImage image;
        if (item.file.endsWith(".mov")) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                image = firstMovFrame(f.readAll());
        } else {
            image.load(path);
        }
        if (image.isNull()) {
            *error = "cannot read " + path;
            return false;
        }
        pictures.push_back(image);
    }

    // Rounds up: five items give (5 + 3) / 4 = 2 rows, and a sheet of 1440 by 752 pixels.
    const int rows = (int(items.size()) + kSheetColumns - 1) / kSheetColumns;
    const int cellHeight = kSheetPictureHeight + kSheetCaptionHeight;
    QImage out(kSheetGap + kSheetColumns * (kSheetCellWidth + kSheetGap),
        kSheetTitleHeight + rows * (cellHeight + kSheetGap) + kSheetGap, QImage::Format_RGB32);
    out.fill(QColor(250, 250, 250));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont titleFont = p.font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(QColor(30, 30, 30));
    p.drawText(
        QRect(kSheetGap, 0, out.width() - 2 * kSheetGap, kSheetTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, title);

    QFont captionFont = titleFont;
    captionFont.setPixelSize(13);
    captionFont.setBold(false);
    QFont nameFont = captionFont;
    nameFont.setPixelSize(11);
    for (int i = 0; i < pictures.size(); ++i) {
        // Item 5 falls in column 1 of row 1, so its cell starts at x = 16 + 356 = 372 and y = 48 +
        // 344 = 392.
        const int x = kSheetGap + (i % kSheetColumns) * (kSheetCellWidth + kSheetGap);
        const int y = kSheetTitleHeight + (i / kSheetColumns) * (cellHeight + kSheetGap);
        const QRect frame(x, y, kSheetCellWidth, kSheetPictureHeight);
        // A checkerboard behind the picture, so that its transparent parts show.
        for (int cy = frame.top(); cy <= frame.bottom(); cy += 10)
            for (int cx = frame.left(); cx <= frame.right(); cx += 10)
                p.fillRect(QRect(cx, cy, std::min(10, frame.right() - cx + 1), std::min(10, frame.bottom() - cy + 1)),
                    ((cx - frame.left()) / 10 + (cy - frame.top()) / 10) % 2 ? QColor(225, 225, 225)
                                                                             : QColor(200, 200, 200));
        const QImage& picture = pictures[i];
        // Pictures are shrunk to fit 332 by 242 but never enlarged, so small ones show at their
        // own size. An 800 by 600 picture becomes 322 by 242.
        const QSize fitted = picture.size().boundedTo(frame.size() - QSize(8, 8)) == picture.size()
            ? picture.size()
            : picture.size().scaled(frame.size() - QSize(8, 8), Qt::KeepAspectRatio);
        const QRect target(frame.left() + (frame.width() - fitted.width()) / 2,
            frame.top() + (frame.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        p.drawImage(target, picture);
        p.setPen(QColor(120, 120, 120));
        // An outline drawn with a pen reaches one pixel beyond the rectangle's size, hence the
        // smaller one.
        p.drawRect(frame.adjusted(0, 0, -1, -1));

        p.setPen(QColor(20, 20, 20));
        p.setFont(captionFont);
        // The box ends 312 pixels below the cell's top, exactly where the file name line begins,
        // so the two do not overlap.
        const QRect captionBox(x, y + kSheetPictureHeight + 4, kSheetCellWidth, kSheetCaptionHeight - 20);
        p.drawText(captionBox, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, items[i].caption);
        p.setFont(nameFont);
        p.setPen(QColor(90, 90, 90));
        // The size shown is that of the loaded picture, not the fitted one.
        p.drawText(QRect(x, y + cellHeight - 16, kSheetCellWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1  (%2 x %3)").arg(items[i].file).arg(picture.width()).arg(picture.height()));
    }
    p.end();
    *sheet = out;
    return true;
}

}  // namespace assetgen
