/*
 * Draws a horizontal scale with a marker and turns mouse positions into values. renderScale()
 * paints the scale into a pixmap and sets m_pixelsPerValue, on which the conversions between
 * values and pixels depend; paintEvent() then copies the pixmap and adds the marker. A change of
 * bounds or size therefore has to pass through renderScale(), while a new value within the bounds
 * only repaints the old and new marker areas.
 */
#include "app/shell/widgets/pixelruler.h"

#include "resources/feedback/feedback_resources.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <cmath>
#include <limits>

namespace {

constexpr int kRulerHeight = 28;

int digitCount(int v)
{
    // The minus sign of a negative number counts as a digit.
    return QString::number(v).size();
}

} // namespace

PixelRuler::PixelRuler(QWidget* parent)
    : QWidget(parent)
{
    initFeedbackResources();
    m_marker = QIcon(QStringLiteral(":/pic/resources/pic/gaugeup.png"));
    setFixedHeight(kRulerHeight);
}

PixelRuler::~PixelRuler()
{
    delete m_scale;
}

double PixelRuler::valueCentre(int value) const
{
    // Half a marker is kept free at the left. At width 612 with bounds 0..99 a value takes (612 -
    // 13 + 1) / 100 = 6 pixels, so value 10 is centred at 10.5 * 6 + 6 = 69.
    return (double(value) - m_lower + 0.5) * m_pixelsPerValue + m_markerWidth / 2;
}

int PixelRuler::markerLeft(int value) const
{
    return int(valueCentre(value)) - m_markerWidth / 2;
}

int PixelRuler::valueAt(int x) const
{
    // Nothing has been rendered yet, so there is no scale to divide by.
    if (m_pixelsPerValue <= 0.0)
        return m_lower;
    // The inverse of valueCentre(): in the same example x = 69 gives trunc(63 / 6) = 10. Positions
    // in the end margins are clamped to the bounds below.
    const double steps = std::trunc((x - m_markerWidth / 2) / m_pixelsPerValue);
    const double v = m_lower + steps;
    if (v < m_lower)
        return m_lower;
    if (v > m_upper)
        return m_upper;
    return int(v);
}

QRect PixelRuler::markerArea(int value) const
{
    const int left = markerLeft(value);
    // Reaches three pixels past the right edge of the icon drawn in paintEvent(), so a repaint
    // covers the whole marker.
    return QRect(QPoint(left, 2), QPoint(left + m_markerWidth + 2, 21));
}

QSize PixelRuler::sizeHint() const
{
    return QSize(int((m_upper - m_lower + 1) * m_labelWidth), kRulerHeight);
}

void PixelRuler::renderScale(int w, int t)
{
    if (w <= 0 || t <= 0)
        return;
    // A pixmap that is wide enough is reused, and only its left w pixels are redrawn.
    if (!m_scale || m_scale->width() < w) {
        delete m_scale;
        m_scale = new QPixmap(w, t);
    }
    const int m = m_markerWidth;
    const int h = m / 2;
    // 64-bit because the bounds may span the whole int range; the minimum of 1 guards the division
    // when upper lies below lower.
    const qint64 count = qMax<qint64>(1, qint64(m_upper) - m_lower + 1);
    m_labelWidth = digitCount(m_upper) * fontMetrics().horizontalAdvance(QLatin1Char('9')) * 0.25;
    m_pixelsPerValue = double(w - m + 1) / count;

    QPainter p(m_scale);
    QLinearGradient gradient(0, 0, 0, kRulerHeight);
    gradient.setColorAt(0, m_background);
    gradient.setColorAt(1, m_background.lighter(150));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRect(QRect(QPoint(0, 0), QPoint(w - 1, t - 1)));

    p.setPen(QPen(m_baselineColour.darker(200), m_baselinePenWidth));
    p.drawLine(h, 1, width() - h, 1);

    qint64 step = 1;
    if (m_pixelsPerValue > 0.0) {
        const double s = std::trunc(m_labelWidth / m_pixelsPerValue);
        // Steps above one value are rounded up to a multiple of five: s = 7 gives (7 + 4) / 5 * 5
        // = 10. The cap keeps the conversion to qint64 in range.
        step = s >= 1.0 ? ((qint64(qMin(s, 1e12)) + 4) / 5) * 5 : 1;
    }
    p.setRenderHint(QPainter::Antialiasing);

    // The first tick that can carry a label: a lower bound of 3 starts at 5, unless the upper
    // bound is smaller.
    const int first = int(qMin<qint64>(((qint64(m_lower) + 4) / 5) * 5, m_upper));
    const QPen minorPen(m_minorColour, m_minorPenWidth);
    const QPen majorPen(m_majorColour, m_majorPenWidth);
    // Values before that tick get short marks only when every value has its own tick.
    if (step == 1) {
        p.setPen(minorPen);
        for (int v = m_lower; v < first; ++v) {
            const double x = valueCentre(v);
            p.drawLine(QPointF(x, 1), QPointF(x, 5));
        }
    }
    const QFontMetrics fm = fontMetrics();
    int tick = 0;
    // v is 64-bit so that stepping past an upper bound near the int maximum ends the loop instead
    // of overflowing. Every fifth tick is long and labelled: from 0, step 1 labels 0, 5, 10 and
    // step 5 labels 0, 25, 50.
    for (qint64 v = first; v <= m_upper; v += step, ++tick) {
        const double x = valueCentre(int(v));
        if (tick % 5 == 0) {
            p.setPen(majorPen);
            p.drawLine(QPointF(x, 1), QPointF(x, 10));
            const QString text = QString::asprintf("%d", int(v));
            p.setPen(m_labelColour);
            p.drawText(QPoint(int(x - fm.horizontalAdvance(text) / 2.0), 23), text);
        } else {
            p.setPen(minorPen);
            p.drawLine(QPointF(x, 1), QPointF(x, 5));
        }
    }
}

void PixelRuler::paintEvent(QPaintEvent* event)
{
    if (!m_scale || width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    const QRect exposed = event->rect();
    p.setClipRect(exposed);
    p.drawPixmap(exposed, *m_scale, exposed);
    const int left = markerLeft(m_value);
    if (left >= exposed.left()) {
        const QRect target(QPoint(left, 2), QPoint(left + m_markerWidth - 1, 21));
        m_marker.paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
}

void PixelRuler::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    renderScale(width(), height());
}

void PixelRuler::takeValueAt(int x)
{
    const int v = valueAt(x);
    if (v == m_value)
        return;
    const QRect old = markerArea(m_value);
    m_value = v;
    update(old.united(markerArea(m_value)));
    emit valueChanged(m_value);
}

void PixelRuler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        takeValueAt(event->pos().x());
}

void PixelRuler::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->pos().x();
    // While the pointer is outside the widget's width, a drag leaves the last value in place.
    if ((event->buttons() & Qt::LeftButton) && x >= 0 && x <= width() - 1)
        takeValueAt(x);
}

bool PixelRuler::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Shows the value under the pointer, not the marker's current one.
        QToolTip::showText(help->globalPos(), QStringLiteral("%1").arg(valueAt(help->pos().x())), this);
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void PixelRuler::applyValue(int v, bool notify)
{
    if (v == m_value)
        return;
    // With bounds 0..99, the value 120 moves them to 21..120 and -5 moves them to -5..94.
    if (v < m_lower || v > m_upper) {
        // The shown range keeps its span (held inside the int range).
        const qint64 span = qint64(m_upper) - m_lower;
        if (v < m_lower) {
            m_upper = int(qMin<qint64>(qint64(v) + span, std::numeric_limits<int>::max()));
            m_lower = v;
        } else {
            m_lower = int(qMax<qint64>(qint64(v) - span, std::numeric_limits<int>::min()));
            m_upper = v;
        }
        // Sent before m_value changes, so a slot that calls value() here still gets the old value.
        if (notify)
            emit minMaxBoundChanged(m_lower, m_upper);
        m_value = v;
        renderScale(width(), height());
        update();
    } else {
        const QRect old = markerArea(m_value);
        m_value = v;
        update(old.united(markerArea(m_value)));
    }
    if (notify)
        emit valueChanged(m_value);
}

void PixelRuler::setValue(int value)
{
    applyValue(value, true);
}

void PixelRuler::setValuePrivate(int value)
{
    applyValue(value, false);
}

void PixelRuler::applyBounds(int lower, int upper, bool notify)
{
    if (lower == m_lower && upper == m_upper)
        return;
    m_lower = lower;
    m_upper = upper;
    if (notify)
        emit minMaxBoundChanged(m_lower, m_upper);
    // The value is clamped after the bounds signal: with value 50, new bounds 60..80 send the
    // bounds first and then valueChanged(60).
    if (m_value < m_lower) {
        m_value = m_lower;
        if (notify)
            emit valueChanged(m_value);
    }
    if (m_value > m_upper) {
        m_value = m_upper;
        if (notify)
            emit valueChanged(m_value);
    }
    renderScale(width(), height());
    update();
}

void PixelRuler::setMinMaxBound(int lower, int upper)
{
    applyBounds(lower, upper, true);
}

void PixelRuler::setMinMaxBoundPrivate(int lower, int upper)
{
    applyBounds(lower, upper, false);
}

void PixelRuler::resetBounds()
{
    // Restores the initial bounds and value without emitting a signal.
    m_upper = 99;
    m_lower = 0;
    m_value = 0;
    renderScale(width(), height());
    update();
}
