/*
 * Draws and drags a two-ended band over a Qwt scale. The range is kept as two fractions, m_low and
 * m_high; bandRect() turns them into pixels, mouseMoveEvent() turns pixels back into fractions,
 * and lowValue() and highValue() turn them into the numbers that reportRange() emits. Trough and
 * scale placement is separate: the setters and the polish, font, style and resize events end in
 * layoutSlider(), which fills sliderRect for paintEvent(). Before the widget is polished the
 * setters only store their value, and the Polish event does one layout for them all.
 */
#include "app/shell/widgets/qwtrangeslider.h"

#include "resources/feedback/feedback_resources.h"

#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include <cmath>

struct QwtRangeSlider::SliderData
{
    QRect sliderRect;
    // Any side below 1 means not set, and effectiveHandleSize() then picks a default.
    QSize handleSize{-1, -1};
    int borderWidth = 2;
    int spacing = 4;
    Qt::Orientation orientation = Qt::Vertical;
    int scalePosition = TrailingScale;
    bool hasTrough = true;
    bool hasGroove = false;
    // Invalid until minimumSizeHint() fills it. layoutSlider(true) clears it again, so a change
    // that affects the hint must go through that call.
    mutable QSize sizeHintCache;
    QPixmap tip;
    QPixmap thumb;
};

QwtRangeSlider::QwtRangeSlider(QWidget* parent)
    : QwtAbstractSlider(parent), d(new SliderData)
{
    initFeedbackResources();
    d->tip = QPixmap(QStringLiteral(":/pic/resources/pic/scrollTip.png"));
    d->thumb = QPixmap(QStringLiteral(":/pic/resources/pic/thumb.png"));

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // setSizePolicy() marks the policy as chosen by the user of the widget. Clearing the mark lets
    // setOrientation() go on transposing it.
    setAttribute(Qt::WA_WState_OwnSizePolicy, false);

    // The scale draw has to be in place before the next lines, as scaleDrawRw() casts whatever is
    // installed. The base class takes ownership of it.
    setAbstractScaleDraw(new QwtScaleDraw());
    updateScaleAlignment();
    scaleDrawRw()->setLength(100);
    setScale(0.0, 100.0);
    setValue(0.0);
}

// Defined here because unique_ptr needs the complete SliderData to delete it.
QwtRangeSlider::~QwtRangeSlider() = default;

const QwtScaleDraw* QwtRangeSlider::scaleDraw() const
{
    return static_cast<const QwtScaleDraw*>(abstractScaleDraw());
}

QwtScaleDraw* QwtRangeSlider::scaleDrawRw()
{
    return static_cast<QwtScaleDraw*>(abstractScaleDraw());
}

Qt::Orientation QwtRangeSlider::orientation() const { return d->orientation; }
int QwtRangeSlider::scalePosition() const { return d->scalePosition; }
bool QwtRangeSlider::hasTrough() const { return d->hasTrough; }
bool QwtRangeSlider::hasGroove() const { return d->hasGroove; }
QSize QwtRangeSlider::handleSize() const { return d->handleSize; }
int QwtRangeSlider::borderWidth() const { return d->borderWidth; }
int QwtRangeSlider::spacing() const { return d->spacing; }
QRect QwtRangeSlider::sliderRect() const { return d->sliderRect; }

// Labels face away from the trough: a vertical slider with a leading scale has the scale on its
// right, so RightScale. NoScale falls into the else cases (LeftScale or BottomScale), which does
// no harm as the scale is then not drawn.
void QwtRangeSlider::updateScaleAlignment()
{
    QwtScaleDraw::Alignment align;
    if (d->orientation == Qt::Vertical)
        align = d->scalePosition == LeadingScale ? QwtScaleDraw::RightScale : QwtScaleDraw::LeftScale;
    else
        align = d->scalePosition == TrailingScale ? QwtScaleDraw::TopScale : QwtScaleDraw::BottomScale;
    scaleDrawRw()->setAlignment(align);
}

void QwtRangeSlider::setOrientation(Qt::Orientation orientation)
{
    if (orientation == d->orientation)
        return;
    d->orientation = orientation;
    updateScaleAlignment();
    // Only a policy that nobody set from outside is turned, for example Fixed by Expanding into
    // Expanding by Fixed. The mark is cleared again afterwards because setSizePolicy() sets it.
    if (!testAttribute(Qt::WA_WState_OwnSizePolicy)) {
        QSizePolicy sp = sizePolicy();
        sp.transpose();
        setSizePolicy(sp);
        setAttribute(Qt::WA_WState_OwnSizePolicy, false);
    }
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

void QwtRangeSlider::setScalePosition(int position)
{
    if (position == d->scalePosition)
        return;
    d->scalePosition = position;
    updateScaleAlignment();
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

void QwtRangeSlider::setTrough(bool on)
{
    if (on == d->hasTrough)
        return;
    d->hasTrough = on;
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

void QwtRangeSlider::setGroove(bool on)
{
    if (on == d->hasGroove)
        return;
    d->hasGroove = on;
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

void QwtRangeSlider::setHandleSize(const QSize& size)
{
    if (size == d->handleSize)
        return;
    d->handleSize = size;
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

void QwtRangeSlider::setBorderWidth(int width)
{
    width = qMax(width, 0);
    if (width == d->borderWidth)
        return;
    d->borderWidth = width;
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

void QwtRangeSlider::setSpacing(int spacing)
{
    spacing = qMax(spacing, 0);
    if (spacing == d->spacing)
        return;
    d->spacing = spacing;
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

// Without an explicit size the handle is 32 by 16, turned once for a missing trough and once for a
// vertical slider. Vertical with a trough gives 16 by 32; vertical without one is turned twice and
// is 32 by 16 again.
QSize QwtRangeSlider::effectiveHandleSize() const
{
    if (d->handleSize.width() >= 1 && d->handleSize.height() >= 1)
        return d->handleSize;
    QSize hs(32, 16);
    if (!d->hasTrough)
        hs.transpose();
    if (d->orientation == Qt::Vertical)
        hs.transpose();
    return hs;
}

int QwtRangeSlider::borderInUse() const
{
    return d->hasTrough ? d->borderWidth : 0;
}

// Places the trough and the scale inside the contents rectangle. With updateGeometry false, as on
// a resize, the size hint is kept and no new layout is requested, since the hint does not depend
// on the current size.
void QwtRangeSlider::layoutSlider(bool updateGeometry)
{
    QRect r = contentsRect();
    const QSize hs = effectiveHandleSize();
    const int bw = borderInUse();
    int margin = 0;
    if (d->scalePosition != NoScale) {
        int b1 = 0, b2 = 0;
        scaleDraw()->getBorderDistHint(font(), b1, b2);
        // The room the end labels need beyond the scale's ends, less the border that already gives
        // some of it.
        margin = qMax(b1, b2) - bw;
    }
    int scaleX = 0, scaleY = 0, scaleLength = 0;
    if (d->orientation == Qt::Horizontal) {
        // The scale starts half a handle inside the trough, so labels that stick out by up to k
        // still fit. Only the excess shrinks the trough: with a 32 pixel handle k is 15, and a
        // margin of 20 takes 5 pixels off each end.
        const int k = hs.width() / 2 - 1;
        if (margin > k) {
            r.setLeft(r.left() + margin - k);
            r.setRight(r.right() - (margin - k));
        }
        scaleX = r.left() + bw + hs.width() / 2 - 1;
        // A 200 pixel wide trough with a 32 pixel handle and a border of 2 leaves 200 - 32 - 4 =
        // 164 for the scale. The result can be negative in a tiny widget, hence the qMax() further
        // down.
        scaleLength = r.width() - hs.width() - 2 * bw;
        if (d->scalePosition == TrailingScale) {
            // QRect's bottom and right edges are inclusive, so the + 1 here and the - 1 in the
            // other case make the height exactly the handle plus both borders.
            r.setTop(r.bottom() - (2 * bw + hs.height()) + 1);
            scaleY = r.top() - d->spacing;
        } else {
            r.setBottom(r.top() + 2 * bw + hs.height() - 1);
            scaleY = r.bottom() + d->spacing + 1;
        }
    } else {
        const int k = hs.height() / 2 - 1;
        if (margin > k) {
            r.setTop(r.top() + margin - k);
            r.setBottom(r.bottom() - (margin - k));
        }
        scaleY = r.top() + bw + hs.height() / 2 - 1;
        scaleLength = r.height() - hs.height() - 2 * bw;
        if (d->scalePosition == LeadingScale) {
            r.setRight(r.left() + 2 * bw + hs.width() - 1);
            scaleX = r.right() + d->spacing + 1;
        } else {
            r.setLeft(r.right() - (2 * bw + hs.width()) + 1);
            scaleX = r.left() - d->spacing;
        }
    }
    d->sliderRect = r;
    scaleDrawRw()->move(scaleX, scaleY);
    scaleDrawRw()->setLength(qMax(scaleLength, 0));
    if (updateGeometry) {
        d->sizeHintCache = QSize();
        // The parameter hides the method of the same name, so the class has to be named.
        QWidget::updateGeometry();
        update();
    }
}

QSize QwtRangeSlider::minimumSizeHint() const
{
    if (d->sizeHintCache.isValid())
        return d->sizeHintCache;
    const QSize hs = effectiveHandleSize();
    const int bw = borderInUse();
    int extent = 0;
    int length = 0;
    if (d->scalePosition != NoScale) {
        int b1 = 0, b2 = 0;
        scaleDraw()->getBorderDistHint(font(), b1, b2);
        const int scaleBorder = qMax(b1, b2) - bw;
        length = scaleDraw()->minLength(font());
        const int handleLength = d->orientation == Qt::Horizontal ? hs.width() : hs.height();
        // The handle reaches past the scale at both ends. If it needs more than the labels already
        // take, the difference is added: a handle of 32 and a scaleBorder of 8 add 16.
        if (handleLength > 2 * scaleBorder)
            length += handleLength - 2 * scaleBorder;
        extent = d->spacing + int(std::ceil(scaleDraw()->extent(font())));
    }
    // The floor of 84 applies before the contents margins, which are added on top.
    length = qMax(length, 84);
    QSize hint = d->orientation == Qt::Horizontal ? QSize(length, hs.height() + 2 * bw + extent)
                                                   : QSize(hs.width() + 2 * bw + extent, length);
    const QMargins m = contentsMargins();
    hint += QSize(m.left() + m.right(), m.top() + m.bottom());
    d->sizeHintCache = hint;
    return hint;
}

QSize QwtRangeSlider::sizeHint() const
{
    return minimumSizeHint().expandedTo(QApplication::globalStrut());
}

// Maps the fractions to pixels along the width. The low edge travels over w - s and the high edge
// is shifted by s, so the band keeps its minimum length even when both fractions are equal. For a
// width of 200, fractions 0.25 and 0.75 give 144 * 0.25 = 36 and 144 * 0.75 + 56 = 164. An invalid
// slider gives a null rectangle, which contains no point and which mouseMoveEvent() refuses to
// drag.
QRect QwtRangeSlider::bandRect() const
{
    if (!isValid())
        return QRect();
    const int w = width();
    const int s = minimumBandWidth();
    const int x1 = qMax(0, int((w - s) * m_low));
    const int x2 = qMin(w, int((w - s) * m_high + s));
    return QRect(QPoint(x1, 0), QPoint(x2, height() - 1));
}

int QwtRangeSlider::lowValue() const
{
    const double span = upperBound() - lowerBound();
    return int(span * m_low + 0.5);
}

int QwtRangeSlider::highValue() const
{
    const double span = upperBound() - lowerBound();
    const int high = int(span * m_high + 0.5);
    // Handles that round to the same number are reported one apart: on a scale from 0 to 100, 40.2
    // and 40.4 both round to 40, so the range becomes 40 to 41.
    return high == lowValue() ? high + 1 : high;
}

void QwtRangeSlider::reportRange()
{
    update();
    emit rangechanged(lowValue(), highValue());
}

// Besides answering, this stores the distance between the pointer and the value's place on the
// scale. scrolledTo() subtracts it so that the value does not jump to the pointer; the field is
// mutable because both overrides are const.
bool QwtRangeSlider::isScrollPosition(const QPoint& pos) const
{
    if (!bandRect().contains(pos))
        return false;
    const double along = d->orientation == Qt::Horizontal ? pos.x() : pos.y();
    m_mouseOffset = int(along - scaleMap().transform(value()));
    return true;
}

double QwtRangeSlider::scrolledTo(const QPoint& pos) const
{
    const QwtScaleMap map = scaleMap();
    const double along = (d->orientation == Qt::Horizontal ? pos.x() : pos.y()) - m_mouseOffset;
    const double p1 = map.transform(lowerBound());
    const double p2 = map.transform(upperBound());
    // A scale may run from high to low pixels, as vertical ones usually do, so the ends are sorted
    // before clamping; qBound() needs its minimum first.
    const double held = qBound(qMin(p1, p2), along, qMax(p1, p2));
    return map.invTransform(held);
}

void QwtRangeSlider::scaleChange()
{
    QwtAbstractSlider::scaleChange();
    if (testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
}

bool QwtRangeSlider::event(QEvent* event)
{
    const bool handled = QwtAbstractSlider::event(event);
    // The base class handles the event first, so the layout uses the polished font and style. This
    // is the first full layout, covering the setters called earlier.
    if (event->type() == QEvent::Polish)
        layoutSlider(true);
    return handled;
}

void QwtRangeSlider::changeEvent(QEvent* event)
{
    // Both changes can alter the size of the labels, and with it the trough and the size hint.
    if ((event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        && testAttribute(Qt::WA_WState_Polished))
        layoutSlider(true);
    QwtAbstractSlider::changeEvent(event);
}

void QwtRangeSlider::resizeEvent(QResizeEvent* event)
{
    QwtAbstractSlider::resizeEvent(event);
    layoutSlider(false);
}

void QwtRangeSlider::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    QStyleOption opt;
    opt.initFrom(this);
    // Lets a style sheet's background and border show on this subclass.
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);

    // Skipped when the area to repaint lies wholly inside the trough, where no part of the scale
    // is.
    if (d->scalePosition != NoScale && !d->sliderRect.contains(event->rect()))
        scaleDraw()->draw(&p, palette());

    const QSize hs = effectiveHandleSize();
    const int bw = borderInUse();
    const QRect inner = d->sliderRect.adjusted(bw, bw, -bw, -bw);
    if (d->hasTrough) {
        p.fillRect(inner, QColor(40, 43, 50));
        qDrawShadePanel(&p, d->sliderRect, palette(), true, bw, nullptr);
    }
    if (d->hasGroove) {
        QRect groove;
        if (d->orientation == Qt::Horizontal) {
            const int offset = qMax(1, hs.width() / 2 - 4);
            // The extra pixel for an odd height gives groove and trough the same parity, so the
            // groove centres exactly: 16 gives a thickness of 4, 17 gives 5.
            groove = QRect(0, 0, inner.width() - 2 * offset, 4 + inner.height() % 2);
        } else {
            const int offset = qMax(1, hs.height() / 2 - 4);
            groove = QRect(0, 0, 4 + inner.width() % 2, inner.height() - 2 * offset);
        }
        groove.moveCenter(inner.center());
        const QBrush dark = palette().brush(QPalette::Dark);
        qDrawShadePanel(&p, groove, palette(), true, 1, &dark);
    }

    if (isValid()) {
        const QRect band = bandRect();
        const int h = band.height();
        const int m = h / 2;
        const int left = band.left();
        const int right = band.right();
        const QBrush button = palette().brush(QPalette::Button);
        qDrawShadePanel(&p, QRect(left, 0, right - left + 1, h), QPalette(QColor(94, 102, 103)), false, 1,
                        &button);
        // The two lines mark off the end grips. Their distance of 18 has to stay in step with the
        // grip tests in mouseMoveEvent().
        qDrawShadeLine(&p, left + 18, 1, left + 18, band.bottom() + 1, palette(), true, 1, 0);
        qDrawShadeLine(&p, right - 18, 1, right - 18, band.bottom() + 1, palette(), true, 1, 0);
        p.drawPixmap(QRect(QPoint(left + 5, m - 5), QPoint(left + 13, m + 4)), d->tip);
        p.drawPixmap(QRect(QPoint(right - 13, m - 5), QPoint(right - 5, m + 4)), d->tip);
        // Centres the 14 pixel wide thumb: a band from 36 to 164 is 129 wide, so c is 36 + 64 - 7
        // = 93.
        const int c = left + (right - left + 1) / 2 - 7;
        p.drawPixmap(QRect(QPoint(c, m - 8), QPoint(c + 13, m + 7)), d->thumb);

        const QFontMetrics fm = p.fontMetrics();
        const int baseline = (height() - fm.ascent() - fm.descent()) / 2 + fm.ascent();
        const QString lowText = QString::number(lowValue());
        const int lowWidth = fm.horizontalAdvance(lowText);
        // The number stands outside the band if it fits there with a gap of 4, otherwise inside,
        // past the grip line. With left at 36 and a text 14 wide, 18 < 36 puts it at x = 18. The
        // high number follows the same rule on the other side.
        p.drawText(lowWidth + 4 < left ? left - lowWidth - 4 : left + 22, baseline, lowText);
        const QString highText = QString::number(highValue());
        const int highWidth = fm.horizontalAdvance(highText);
        p.drawText(highWidth + 4 < width() - right ? right + 4 : right - highWidth - 22, baseline, highText);
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = d->sliderRect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void QwtRangeSlider::mousePressEvent(QMouseEvent* event)
{
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    // The band is remembered as it was at the press, and each move is measured from there, so
    // rounding does not add up during a drag. A read-only slider returns before this and so starts
    // no drag.
    m_dragging = true;
    m_pressPos = event->pos();
    m_pressBand = bandRect();
    QwtAbstractSlider::mousePressEvent(event);
}

void QwtRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    const int w = width();
    const int s = minimumBandWidth();
    // A slider no wider than its band shows the full range and takes no drags.
    if (!m_dragging || w <= s || m_pressBand.isNull())
        return;
    const int dx = event->pos().x() - m_pressPos.x();
    const int l0 = m_pressBand.left();
    const int r0 = m_pressBand.right();
    // Where the press fell decides what moves: the first 18 pixels take the low end, the last ones
    // the high end, and the rest shifts the whole band. A press outside the band counts for the
    // nearer end, as grip is then negative or larger than the band.
    const int grip = m_pressPos.x() - l0;
    int left = l0;
    int right = r0;
    if (grip < 18) {
        // The low end stops at the widget's edge on one side and at the minimum length on the
        // other. With a band from 36 to 164, dx = 30 gives 66, while dx = 100 is held at 164 - 56
        // = 108.
        left = qMin(qMax(0, l0 + dx), r0 - s);
    } else if (grip > (r0 - l0) - 17) {
        right = qMax(qMin(w, r0 + dx), l0 + s);
    } else {
        left = l0 + dx;
        right = r0 + dx;
        // A band pushed against an edge stops there and keeps its length to within a pixel,
        // instead of being squeezed.
        if (left < 0) {
            left = 0;
            right = r0 - l0 + 1;
        } else if (right > w) {
            left = w - (r0 - l0) - 1;
            right = w;
        }
    }
    // Can still happen when the widget was made narrower after the press, because m_pressBand
    // holds the old coordinates.
    if (left < 0 || right > w)
        return;
    // The reverse of bandRect(): in a width of 200, edges 66 and 164 give 66 / 144 = 0.458 and 108
    // / 144 = 0.75. The early return for w <= s keeps the divisor above zero.
    double low = double(left) / (w - s);
    double high = double(right - s) / (w - s);
    if (low > high)
        std::swap(low, high);
    m_low = qMax(0.0, low);
    m_high = qMin(1.0, high);
    // State 1 means a chosen range is showing. Saving it on each move lets a later double-click
    // return to it.
    m_rangeState = 1;
    m_savedLow = m_low;
    m_savedHigh = m_high;
    reportRange();
}

void QwtRangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QwtAbstractSlider::mouseReleaseEvent(event);
}

// State 0 shows the full range. Leaving state 1 saves the current fractions first, and the next
// double-click brings them back. Qt sends the second press of a double-click here and not to
// mousePressEvent(), so it starts no drag.
void QwtRangeSlider::mouseDoubleClickEvent(QMouseEvent*)
{
    if (m_rangeState == 0) {
        m_low = m_savedLow;
        m_high = m_savedHigh;
        m_rangeState = 1;
    } else {
        m_savedLow = m_low;
        m_savedHigh = m_high;
        m_low = 0.0;
        m_high = 1.0;
        m_rangeState = 0;
    }
    reportRange();
}
