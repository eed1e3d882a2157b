#include "app/workspace/labelfit.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

namespace labelfit {

namespace {

constexpr char kBaseSize[] = "labelfitBasePointSize";

int textWidth(const QLabel* label)
{
    const QMargins m = label->contentsMargins();
    return label->width() - 2 * label->margin() - m.left() - m.right();
}

}  // namespace

bool fits(const QLabel* label)
{
    // A word wider than the label overflows it however the lines wrap.
    const int width = textWidth(label);
    const QRect wrapped = QFontMetrics(label->font())
                              .boundingRect(QRect(0, 0, width, 100000),
                                  int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
    if (wrapped.width() > width)
        return false;
    const int height = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    return height <= label->height();
}

bool fit(QLabel* label, int minPointSize, int unwrappedSteps)
{
    // Each fit starts again from the size the label was made with.
    QFont font = label->font();
    const QVariant base = label->property(kBaseSize);
    if (base.isValid())
        font.setPointSize(base.toInt());
    else
        label->setProperty(kBaseSize, font.pointSize());
    const int from = font.pointSize();
    // The text's own line breaks first, a little smaller if need be; else wrapped as well.
    for (const bool wrap : {false, true}) {
        label->setWordWrap(wrap);
        const int to = wrap ? minPointSize : qMax(minPointSize, from - unwrappedSteps);
        for (int size = from; size >= to; --size) {
            font.setPointSize(size);
            label->setFont(font);
            if (fits(label))
                return true;
        }
    }
    return false;
}

}  // namespace labelfit
