/*
 * Draws contact states as a strip over a window of frames and lets the mouse pick a frame or a
 * range. The window bounds and the widget width give m_pixelsPerFrame, which the geometry
 * functions use to turn pixels into frames and back. The public setters narrow their numbers to
 * int, refuse bad or unchanged ones and pass on to moveValue, applyBound or applyValueRange, where
 * the notify flag separates the signalling setters from the silent Private ones. A left drag moves
 * the value; a right drag marks a selection, and its release opens the menu whose actions send
 * frames to the listeners.
 */
#include "app/recording/pixelslider.h"

#include "app/shell/feedback/prompts.h"

#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Frames arrive as long; they are kept as int, out-of-range numbers held at the int range.
int psFrame(long v)
{
    if (v < long(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v > long(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(v);
}

// For sums made in 64 bits: a window pushed past the end of the int range stops there instead of
// wrapping.
int psClamp(qint64 v)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

// One runner shared by all sliders; while it is empty, the menu is opened with QMenu::exec.
PixelSlider::MenuRunner& psMenuRunner()
{
    static PixelSlider::MenuRunner runner;
    return runner;
}

}  // namespace

// Hands back the previous runner, so that a caller can put it back afterwards.
PixelSlider::MenuRunner PixelSlider::setMenuRunner(MenuRunner runner)
{
    MenuRunner previous = std::move(psMenuRunner());
    psMenuRunner() = std::move(runner);
    return previous;
}

PixelSlider::PixelSlider(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(3);
    m_menu = new QMenu(this);
    m_contactAction = m_menu->addAction(QString());
    m_uncontactAction = m_menu->addAction(QString());
    m_defaultAction = m_menu->addAction(QString());
    m_menu->addSeparator();
    m_recalcSelectedAction = m_menu->addAction(QString());
    m_recalcToEndAction = m_menu->addAction(QString());
    m_recalcAllAction = m_menu->addAction(QString());
    // The actions were made without text; this fills them in, so it must come after the last
    // addAction.
    retranslateUi();

    connect(m_menu, &QMenu::aboutToHide, this, &PixelSlider::onMenuAboutToHide);
    connect(m_contactAction, &QAction::triggered, this,
        [this] { emit contactActionClicked(selectionBegin(), selectionLast()); });
    connect(m_uncontactAction, &QAction::triggered, this,
        [this] { emit uncontactActionClicked(selectionBegin(), selectionLast()); });
    connect(m_defaultAction, &QAction::triggered, this,
        [this] { emit defaultActionClicked(selectionBegin(), selectionLast()); });
    connect(m_recalcSelectedAction, &QAction::triggered, this,
        [this] { emit recalcSelectedActionClicked(selectionBegin(), selectionLast()); });
    // Sends m_end, the frame of the last right press or drag, which after a press without a drag
    // can differ from m_value.
    connect(m_recalcToEndAction, &QAction::triggered, this, [this] { emit recalcCurrentToEndActionClicked(m_end); });
    connect(m_recalcAllAction, &QAction::triggered, this, [this] { emit recalcAllActionClicked(); });
}

PixelSlider::~PixelSlider() = default;

void PixelSlider::retranslateUi()
{
    m_contactAction->setText(tr("Contact"));
    m_uncontactAction->setText(tr("Uncontact"));
    m_defaultAction->setText(tr("Default"));
    m_recalcSelectedAction->setText(tr("Recalculate the selected frames"));
    m_recalcToEndAction->setText(tr("Recalculate from the current frame to the end"));
    m_recalcAllAction->setText(tr("Recalculate all frames"));
}

// ---- geometry ----------------------------------------------------------------------------

void PixelSlider::updatePixelsPerFrame()
{
    // Both bounds belong to the window, hence the + 1: bounds 0 to 99 in a width of 200 give 2
    // pixels per frame. The sum is made in 64 bits because a window over the whole int range would
    // overflow an int.
    const qint64 span = qint64(m_maxBound) - m_minBound + 1;
    m_pixelsPerFrame = span > 0 ? double(width()) / double(span) : 0.0;
}

long PixelSlider::frameAt(int x) const
{
    // A strip without width (or before its first layout) has every pixel on the first frame.
    if (m_pixelsPerFrame <= 0.0)
        return m_minBound;
    // With bounds 100 to 199 and 2 pixels per frame, pixel 51 gives 100 + trunc(25.5) = 125.
    // Pixels left or right of the strip are held at the first or last frame of the window, so the
    // result always fits an int.
    const double f = double(m_minBound) + std::trunc(double(x) / m_pixelsPerFrame);
    if (f < m_minBound)
        return m_minBound;
    if (f > m_maxBound)
        return m_maxBound;
    return long(f);
}

// The middle of the frame's span: in the same window, frame 125 lies at 25 * 2 + 1 = 51. The limit
// of 1e9 keeps the conversion to int defined for frames far outside the window.
int PixelSlider::markerX(long frame) const
{
    const double x = (double(frame) - m_minBound) * m_pixelsPerFrame + m_pixelsPerFrame * 0.5;
    return int(qBound(-1e9, std::trunc(x), 1e9));
}

// The area to repaint when the marker moves: its column and one pixel on each side, which the
// antialiased line may touch. For frame 125 above that is columns 50 to 52.
QRect PixelSlider::markerBand(long frame) const
{
    const double x = (double(frame) - m_minBound + 0.5) * m_pixelsPerFrame - 1.0;
    return QRect(int(qBound(-1e9, std::trunc(x), 1e9)), 0, 3, height());
}

// ---- data --------------------------------------------------------------------------------

void PixelSlider::setPixmap(QVector<bool> frameInfo)
{
    // The new states show at the next repaint, such as the one setEditedFrames asks for.
    m_frameInfo = std::move(frameInfo);
}

void PixelSlider::setEditedFrames(QVector<bool> edited)
{
    m_edited = std::move(edited);
    update();
}

// Returns to an empty strip with range and window 0 to 99 and the value at 0. No change signal is
// sent.
void PixelSlider::clearPixmap()
{
    m_edited = QVector<bool>();
    m_used = false;
    m_editable = true;
    m_selecting = false;
    m_smoothFactorEnabled = false;
    m_frameInfo = QVector<bool>();
    m_minValue = 0;
    m_maxValue = 99;
    m_minBound = 0;
    m_maxBound = 99;
    m_value = 0;
    m_anchor = 0;
    m_end = 0;
    update();
}

void PixelSlider::setUsed(bool used)
{
    const bool changed = used != m_used;
    m_used = used;
    if (used && changed)
        update();
}

void PixelSlider::setEditable(bool enable)
{
    const bool changed = enable != m_editable;
    m_editable = enable;
    if (enable && changed)
        update();
}

void PixelSlider::setSmoothFactorEnabled(bool enable)
{
    m_smoothFactorEnabled = enable;
}

// ---- value and window --------------------------------------------------------------------

void PixelSlider::moveValue(int v, bool notify)
{
    if (v < m_minBound || v > m_maxBound) {
        // The window keeps its width and starts or ends at the new value.
        const qint64 width = qint64(m_maxBound) - m_minBound + 1;
        if (v < m_minBound) {
            m_minBound = v;
            m_maxBound = psClamp(qint64(v) + width - 1);
        } else {
            m_maxBound = v;
            m_minBound = psClamp(qint64(v) - width + 1);
        }
        updatePixelsPerFrame();
        if (notify)
            emit minMaxBoundChanged(m_minBound, m_maxBound);
        m_value = v;
        update();
    } else {
        update(markerBand(m_value));
        m_value = v;
        update(markerBand(m_value));
    }
    if (notify)
        emit valueChanged(m_value);
}

void PixelSlider::setValue(long value)
{
    const int v = psFrame(value);
    if (v == m_value)
        return;
    moveValue(v, true);
}

void PixelSlider::setValuePrivate(long value)
{
    const int v = psFrame(value);
    // Checked on the long as it came in, before narrowing could bring it into range. A frame
    // outside the value range is ignored here, where setValue would shift the window to it.
    if (value < m_minValue || value > m_maxValue || v == m_value)
        return;
    moveValue(v, false);
}

void PixelSlider::applyBound(int minBound, int maxBound, bool notify)
{
    m_minBound = minBound;
    m_maxBound = maxBound;
    updatePixelsPerFrame();
    if (notify)
        emit minMaxBoundChanged(m_minBound, m_maxBound);
    // The value may not lie outside the window: with a new window of 50 to 79, value 20 becomes
    // 50. As in moveValue, the window is announced before the value.
    const int clamped = qBound(m_minBound, m_value, m_maxBound);
    if (clamped != m_value) {
        m_value = clamped;
        if (notify)
            emit valueChanged(m_value);
    }
    update();
}

void PixelSlider::setMinMaxBound(long minBound, long maxBound)
{
    const int lo = psFrame(minBound), hi = psFrame(maxBound);
    // An inverted window has no width to draw.
    if (lo > hi || (lo == m_minBound && hi == m_maxBound))
        return;
    applyBound(lo, hi, true);
}

void PixelSlider::setMinMaxBoundPrivate(long minBound, long maxBound)
{
    // The range check is done on the long numbers; what passes lies between two ints, so psFrame
    // changes nothing below.
    if (minBound > maxBound || minBound < m_minValue || maxBound > m_maxValue)
        return;
    const int lo = psFrame(minBound), hi = psFrame(maxBound);
    if (lo == m_minBound && hi == m_maxBound)
        return;
    applyBound(lo, hi, false);
}

void PixelSlider::applyValueRange(int minValue, int maxValue, bool notify)
{
    m_minValue = minValue;
    m_maxValue = maxValue;
    if (notify)
        emit minMaxValueChanged(m_minValue, m_maxValue);
    // A window that still fits is left alone; otherwise it opens to the whole new range. With
    // window 0 to 99, a range of 0 to 499 changes nothing, while 0 to 49 makes the window 0 to 49.
    if (m_minBound >= m_minValue && m_maxBound <= m_maxValue)
        return;
    applyBound(m_minValue, m_maxValue, notify);
}

void PixelSlider::setMinMaxValue(long minValue, long maxValue)
{
    const int lo = psFrame(minValue), hi = psFrame(maxValue);
    if (lo > hi || (lo == m_minValue && hi == m_maxValue))
        return;
    applyValueRange(lo, hi, true);
}

void PixelSlider::setMinMaxValuePrivate(long minValue, long maxValue)
{
    const int lo = psFrame(minValue), hi = psFrame(maxValue);
    if (lo > hi || (lo == m_minValue && hi == m_maxValue))
        return;
    applyValueRange(lo, hi, false);
}

// ---- painting ----------------------------------------------------------------------------

void PixelSlider::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect exposed = event->rect();
    p.setClipRect(exposed);
    const int w = width(), h = height();
    // In this state the strip is one plain colour, without marker or selection.
    if (!takesMouse()) {
        p.fillRect(QRect(0, 1, w, h - 1), m_unusableColour);
        return;
    }
    if (!m_frameInfo.isEmpty() && w > 0) {
        // One row of pixels is computed and stretched over the height. The image is kept between
        // paints and made anew only when the width changes.
        if (m_line.width() != w)
            m_line = QImage(w, 1, QImage::Format_ARGB32);
        const QRgb contact = m_contactColour.rgba(), uncontact = m_uncontactColour.rgba();
        auto* row = reinterpret_cast<QRgb*>(m_line.scanLine(0));
        const qint64 span = qint64(m_maxBound) - m_minBound + 1;
        const qint64 frames = m_frameInfo.size();
        const bool* info = m_frameInfo.constData();
        for (int i = 0; i < w; ++i) {
            // Frames outside the data (a window wider than the data) read as no contact.
            const qint64 f = m_minBound + qint64(i) * span / w;
            row[i] = f >= 0 && f < frames && info[f] ? contact : uncontact;
        }
        p.drawImage(QRect(QPoint(0, 1), QPoint(w - 1, h - 1)), m_line);
        // Edited frames over the solver's own: each at least a few pixels wide, in its own
        // state, with the edit mark on top, so a one-frame edit in an hour is seen.
        const qint64 editedCount = std::min<qint64>(m_edited.size(), frames);
        // Limited to the window and to the shorter of the two vectors, so both can be indexed
        // below without further checks.
        const qint64 lo = std::max<qint64>(m_minBound, 0), hi = std::min<qint64>(m_maxBound, editedCount - 1);
        for (qint64 f = lo; f <= hi; ++f) {
            if (!m_edited[int(f)])
                continue;
            // Neighbouring edited frames in the same contact state are drawn as one band; a change
            // of state starts a new one.
            qint64 run = f;
            while (run + 1 <= hi && m_edited[int(run + 1)] && info[run + 1] == info[f])
                ++run;
            const double left = double(f - m_minBound) * w / span;
            const double right = double(run + 1 - m_minBound) * w / span;
            // Rounded outwards, so a band covers each column it touches. Frame 500 of a window 0
            // to 999 in 100 columns spans 50.0 to 50.1, giving column 50 alone, which is then
            // widened around its middle.
            int x0 = int(std::floor(left)), x1 = int(std::ceil(right));
            if (x1 - x0 < kMinEditWidth) {
                const int mid = (x0 + x1) / 2;
                x0 = std::max(0, std::min(mid - kMinEditWidth / 2, w - kMinEditWidth));  // inside the strip
                x1 = x0 + kMinEditWidth;
            }
            const QRect band(x0, 1, x1 - x0, h - 1);
            p.fillRect(band, info[f] ? m_contactColour : m_uncontactColour);
            p.fillRect(QRect(band.left(), 1, band.width(), std::min(kEditMarkHeight, h - 1)), m_editedColour);
            // Goes on after the band just drawn, as the loop adds one.
            f = run;
        }
    }
    const int x = markerX(m_value);
    // A repaint that doesn't reach the marker column skips the line.
    if (x >= exposed.left() && x <= exposed.right()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_markerColour, 1));
        // Through the middle of pixel column x, so that the column takes the marker colour.
        p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, h));
        p.restore();
    }
    if (m_selecting) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_selectionColour);
        const double left = (double(selectionBegin()) - m_minBound) * m_pixelsPerFrame;
        // The + 1 takes in the whole last frame: frames 10 to 14 in a window from 0 at 2 pixels
        // each cover x 20 to 30.
        const double right = (double(selectionLast()) - m_minBound + 1) * m_pixelsPerFrame;
        p.drawRect(QRectF(left, 1, right - left, h - 1));
    }
}

void PixelSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePixelsPerFrame();
}

// ---- mouse -------------------------------------------------------------------------------

void PixelSlider::takeFrameAt(int x)
{
    const int f = int(frameAt(x));
    if (f == m_value)
        return;
    update(markerBand(m_value));
    update(markerBand(f));
    m_value = f;
    emit valueChanged(m_value);
}

void PixelSlider::showSelectionTip(const QPoint& globalPos, int msec)
{
    // Shows a single frame as [12] and a range as [12,20].
    const QString text = m_anchor == m_end ? QString::asprintf("[%d]", m_anchor)
                                           : QString::asprintf("[%d,%d]", int(selectionBegin()), int(selectionLast()));
    QToolTip::showText(globalPos, text, this, QRect(), msec);
}

void PixelSlider::mousePressEvent(QMouseEvent* event)
{
    if (!takesMouse()) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
        takeFrameAt(event->pos().x());
    } else if (event->button() == Qt::RightButton) {
        m_selecting = true;
        // Both ends start at the pressed frame. The value stays where it is until the drag reaches
        // another frame.
        m_anchor = m_end = int(frameAt(event->pos().x()));
        showSelectionTip(event->globalPos(), -1);
        update();
    }
}

void PixelSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!takesMouse()) {
        event->ignore();
        return;
    }
    const int x = event->pos().x();
    if (event->buttons() & Qt::LeftButton) {
        // Dragging past either edge keeps the last frame taken.
        if (x >= 0 && x < width())
            takeFrameAt(x);
    } else if ((event->buttons() & Qt::RightButton) && m_selecting) {
        // x equal to the width is let through; frameAt holds it at the last frame, so the
        // selection can reach the end.
        if (x < 0 || x > width())
            return;
        const int f = int(frameAt(x));
        if (f == m_end)
            return;
        m_end = f;
        // The marker follows the drag, but listeners get valueChanged2 instead of valueChanged. It
        // carries the ends in drag order: from 40 back to 30 it sends (40, 30).
        m_value = f;
        showSelectionTip(event->globalPos(), 10000);
        update();
        emit valueChanged2(m_anchor, m_end);
    }
}

void PixelSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!takesMouse()) {
        event->ignore();
        return;
    }
    // Only the release of a selection that began here opens the menu.
    if (event->button() != Qt::RightButton || !m_selecting)
        return;
    QToolTip::hideText();
    if (m_smoothFactorEnabled) {
        // The selection is taken off the strip before the prompt opens. The menu is not shown in
        // this case, so menuAboutToHide is not sent either.
        m_selecting = false;
        update();
        PromptRequest r;
        r.kind = PromptKind::Message;
        r.parent = this;
        r.title = tr("Warning");
        r.text = tr("Contact Editing is unavailable because smooth factor is enabled.");
        r.icon = QMessageBox::Warning;
        r.buttons = QMessageBox::Ok;
        Prompts::ask(r);
        return;
    }
    const QPoint at = event->globalPos();
    if (psMenuRunner())
        psMenuRunner()(m_menu, at);
    else
        m_menu->exec(at);
    update();
}

void PixelSlider::onMenuAboutToHide()
{
    // Only the selecting flag is cleared. m_anchor and m_end must stay, because a chosen action
    // can fire after the menu has begun to hide and still reads the selection.
    m_selecting = false;
    update();
    emit menuAboutToHide(m_anchor, m_end);
}

bool PixelSlider::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (!takesMouse()) {
            event->ignore();
            return true;
        }
        auto* help = static_cast<QHelpEvent*>(event);
        // The tip is worked out when asked for, so it names the frame under the pointer in the
        // current window.
        QToolTip::showText(help->globalPos(), QStringLiteral("%1").arg(frameAt(help->pos().x())), this);
        return true;
    }
    return QWidget::event(event);
}
