/*
 * Measures legibility from rendered pixels instead of from palette or style settings.
 * lineContrast() scrolls the wanted text into view, grabs the viewport, takes its commonest colour
 * as the ground and then searches the text's rectangle for the pixel with the highest contrastOf()
 * against it. Anti-aliased edge pixels lie between ink and ground, so taking the maximum tends to
 * pick the core of a glyph.
 */
#include "tests/support/shown/showncontrast.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <map>

namespace shown {

namespace {

double luminance(unsigned rgb)
{
    // Undoes the sRGB transfer curve, since the luminance weights apply to linear light: 255 gives
    // 1, 0 gives 0.
    auto channel = [](unsigned c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 0xff) + 0.7152 * channel((rgb >> 8) & 0xff) + 0.0722 * channel(rgb & 0xff);
}

}  // namespace

double contrastOf(unsigned a, unsigned b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the colours does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21,
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double lineContrast(QTextEdit* view, const QString& text, QString* what)
{
    // A failed search yields a null cursor, whose block is invalid.
    const QTextBlock block = view->document()->find(text).block();
    if (!block.isValid())
        return 0;
    view->setTextCursor(QTextCursor(block));
    view->ensureCursorVisible();
    // Lets pending layout and scroll events take effect before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<unsigned, int> counts;
    // The mask drops the alpha byte, so the keys are plain 0xRRGGBB values.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y) & 0xffffffu];
    unsigned ground = 0;
    int most = -1;
    // The map is ordered by colour and the comparison is strict, so a tie goes to the lowest
    // colour value.
    for (const auto& c : counts)
        if (c.second > most) {
            most = c.second;
            ground = c.first;
        }
    const QRectF inDocument = view->document()->documentLayout()->blockBoundingRect(block);
    // Moves from document to viewport coordinates: a block at y 240 in a view scrolled by 200 lies
    // at y 40. The rectangle covers the whole paragraph, wrapped lines included, and is cut to the
    // picture so that the pixel reads stay in range.
    const QRect line = inDocument.translated(-view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value())
                           .toAlignedRect()
                           .intersected(shot.rect());
    // 1 is the lowest possible ratio, and it stays when no pixel differs from the ground.
    double best = 1;
    unsigned ink = ground;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) {
            const unsigned p = shot.pixel(x, y) & 0xffffffu;
            const double c = contrastOf(p, ground);
            if (c > best) {
                best = c;
                ink = p;
            }
        }
    if (what)
        *what = QStringLiteral("%1 on %2 (%3:1), line %4,%5 %6x%7")
                    .arg(QColor(QRgb(ink)).name(), QColor(QRgb(ground)).name())
                    .arg(best, 0, 'f', 2)
                    .arg(line.x())
                    .arg(line.y())
                    .arg(line.width())
                    .arg(line.height());
    return best;
}

}  // namespace shown
