/*
 * Keeps a current and a previous message, each with a type, and paints both while a countdown
 * runs, so that the new text pushes the old one down. Messages arrive through the typed slots or
 * through QStatusBar's own messageChanged signal; both paths save the previous text, update the
 * current one and append to the log. Two timers drive the rest: one counts the slide down, the
 * other brings back "Ready". Text colours are adjusted until they contrast enough with the
 * background.
 */
#include "app/shell/feedback/ytstatusbar.h"

#include "app/shell/feedback/logdlg.h"
#include "resources/feedback/feedback_resources.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QTextEdit>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

// Also the slide's length in pixels, since paintEvent shifts the text by one pixel for each step
// left.
constexpr int kSlideSteps = 20;
// Intervals in milliseconds: 20 steps take nominally 160 ms for a typed message and 400 ms for the
// return to "Ready".
constexpr int kTypedInterval = 8;
constexpr int kReadyInterval = 20;
constexpr int kAutoResetMs = 5000;

} // namespace

YTStatusBar::YTStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    initFeedbackResources();
    m_progress = new QProgressBar(this);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar{border-radius:2px;background:rgb(43, 47, 51);    }"
        "QProgressBar::chunk{background-color: rgb(88, 96, 106);}"));
    m_progress->setMaximumHeight(16);
    m_progress->setMaximumWidth(256);
    m_progress->setValue(100);
    addPermanentWidget(m_progress, 0);
    m_progress->hide();

    auto* spacer = new QLabel(this);
    spacer->setMinimumWidth(10);
    spacer->setMaximumWidth(10);
    addPermanentWidget(spacer);

    setSizeGripEnabled(false);
    // Texts set through QStatusBar::showMessage arrive here, so they are drawn and logged like the
    // typed ones.
    connect(this, &QStatusBar::messageChanged, this, &YTStatusBar::onMessageChanged);
    // Set directly rather than through setTyped, so the initial text is neither animated nor
    // logged.
    m_currentText = tr("Ready");
}

YTStatusBar::~YTStatusBar() = default;

QString YTStatusBar::iconPath(int type)
{
    switch (type) {
    case 0: return QStringLiteral(":/pic/resources/pic/info.png");
    case 1: return QStringLiteral(":/pic/resources/pic/warning.png");
    case 2: return QStringLiteral(":/pic/resources/pic/Error.png");
    default: return QString();
    }
}

QColor YTStatusBar::typeColour(int type) const
{
    const QColor background = palette().color(backgroundRole());
    switch (type) {
    case 0: return palette().color(QPalette::Text);
    case 1:
        return warningColour(background);
    case 2:
        return errorColour(background);
    default: return QColor();
    }
}

namespace {

double relativeLuminance(const QColor& c)
{
    // Undoes the sRGB transfer curve, because luminance is a weighted sum of linear light. The
    // weights add up to 1, so white gives 1 and black 0.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double YTStatusBar::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Ordering by luminance makes the ratio independent of argument order. The 0.05 keeps the
    // divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor YTStatusBar::readableOn(QColor colour, const QColor& background)
{
    // Towards black on a background lighter than the middle grey, towards white otherwise.
    const bool light = relativeLuminance(background) > 0.18;
    // Each step changes the brightness by a factor of 1.08. Red on white starts near 4.0 and
    // passes at about 4.6 after one step.
    for (int i = 0; i < 64 && contrastRatio(colour, background) < 4.5; ++i)
        colour = light ? colour.darker(108) : colour.lighter(108);
    // Needed where the steps cannot succeed, for example black on a dark background, which stays
    // black when lightened. Black on a luminance above 0.18 gives over 4.6 and white on one up to
    // 0.18 at least 4.56, so the fallback reaches 4.5.
    if (contrastRatio(colour, background) < 4.5)
        colour = light ? QColor(Qt::black) : QColor(Qt::white);
    return colour;
}

QColor YTStatusBar::typeColourOn(int type, const QColor& text, const QColor& background)
{
    switch (type) {
    case 0:
        return readableOn(text, background);
    case 1:
        return warningColour(background);
    case 2:
        return errorColour(background);
    default:
        return QColor();
    }
}

QColor YTStatusBar::warningColour(const QColor& background)
{
    return readableOn(QColor(255, 191, 0), background);
}

QColor YTStatusBar::errorColour(const QColor& background)
{
    return readableOn(QColor(Qt::red), background);
}

void YTStatusBar::message(const QString& msg, bool bAnimation, bool bAutoReset)
{
    setTyped(msg, 0, bAnimation, bAutoReset);
}

void YTStatusBar::warning(const QString& msg, bool bAnimation, bool bAutoReset)
{
    setTyped(tr("Warning: ") + msg, 1, bAnimation, bAutoReset);
}

void YTStatusBar::error(const QString& msg, bool bAnimation, bool bAutoReset)
{
    setTyped(tr("Error: ") + msg, 2, bAnimation, bAutoReset);
}

void YTStatusBar::startAnimation(int interval)
{
    // Replaces a running slide, so that only one animation timer counts down and the new text gets
    // all its steps.
    if (m_animationTimer)
        killTimer(m_animationTimer);
    m_countdown = kSlideSteps;
    m_animationTimer = startTimer(interval, Qt::CoarseTimer);
}

void YTStatusBar::restartAutoReset()
{
    if (m_resetTimer)
        killTimer(m_resetTimer);
    m_resetTimer = startTimer(kAutoResetMs);
}

// Shared path of the three typed slots. autoReset takes effect only together with animate; an
// unanimated message leaves the reset timer as it is.
void YTStatusBar::setTyped(const QString& text, int type, bool animate, bool autoReset)
{
    // Saved before the overwrite, because the slide draws the outgoing text and icon too.
    m_previousText = m_currentText;
    m_previousType = m_currentType;
    m_currentText = text;
    m_currentType = type;
    if (animate) {
        startAnimation(kTypedInterval);
        if (autoReset)
            restartAutoReset();
    } else {
        if (m_animationTimer) {
            killTimer(m_animationTimer);
            m_animationTimer = 0;
        }
        m_countdown = 0;
        // Paints at once instead of waiting for the event loop, so the text shows even if the GUI
        // thread is busy right afterwards.
        repaint();
    }
    appendLog();
}

void YTStatusBar::onMessageChanged(const QString& text)
{
    // Qt also emits the signal with an empty text when a message is cleared; the current text then
    // stays.
    if (text.isEmpty())
        return;
    m_previousText = m_currentText;
    m_previousType = m_currentType;
    m_currentText = text;
    m_currentType = 0;
    startAnimation(kTypedInterval);
    restartAutoReset();
    appendLog();
}

QString YTStatusBar::entryHtml(const StatusLogEntry& entry) const
{
    // Texts carry device names and file paths: they enter the log literally. The colours are
    // the bar's as it is drawn when enabled, whatever it was when the message came.
    const QColor c = typeColourOn(entry.type, palette().color(QPalette::Active, QPalette::Text),
        palette().color(QPalette::Active, backgroundRole()));
    // The text is appended after the arg() calls, so a "%1" inside a message is not taken for a
    // placeholder.
    return QStringLiteral("<div style=\"color:rgb(%1,%2,%3)\">").arg(c.red()).arg(c.green()).arg(c.blue()) +
        entry.text.toHtmlEscaped() + QStringLiteral("</div><br>");
}

QString YTStatusBar::htmlLog() const
{
    QString log;
    for (const StatusLogEntry& e : m_entries)
        log += entryHtml(e);
    return log;
}

void YTStatusBar::appendLog()
{
    m_entries.append({m_currentText, m_currentType});
    // Carries just the new entry; the full log comes from htmlLog().
    emit htmlLogAdded(entryHtml(m_entries.last()));
    emit logEntryAdded(m_currentText, m_currentType);
}

void YTStatusBar::beginProgress()
{
    m_progress->setValue(0);
    m_progress->show();
}

void YTStatusBar::setProgressValue(int value)
{
    m_progress->setValue(value);
}

void YTStatusBar::endProgress()
{
    m_progress->hide();
}

void YTStatusBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_animationTimer && m_animationTimer) {
        // Starting from 20, the twentieth tick reaches zero and stops the timer; id 0 then means
        // no slide is running.
        if (--m_countdown <= 0) {
            m_countdown = 0;
            killTimer(m_animationTimer);
            m_animationTimer = 0;
        }
        update();
        return;
    }
    if (event->timerId() == m_resetTimer && m_resetTimer) {
        // Qt timers repeat, so this one is killed at its first tick to act once.
        killTimer(m_resetTimer);
        m_resetTimer = 0;
        m_previousText = m_currentText;
        m_previousType = m_currentType;
        m_currentText = tr("Ready");
        m_currentType = 0;
        // Starts only the slide, not another reset, so the bar comes to rest on "Ready".
        startAnimation(kReadyInterval);
        appendLog();
        update();
        return;
    }
    QStatusBar::timerEvent(event);
}

void YTStatusBar::drawMessage(QPainter& painter, QRect rect, const QString& text, int type) const
{
    const QString path = iconPath(type);
    const QPixmap icon = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (!icon.isNull())
        painter.drawPixmap(rect.topLeft(), icon);
    // A null pixmap has width 0, so without an icon the text moves right by just 2 pixels.
    rect.setLeft(rect.left() + icon.width() + 2);
    painter.setPen(typeColour(type));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
}

// Does not call the base class, so QStatusBar's own message text is not drawn a second time.
void YTStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect bar = rect();
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.drawLine(bar.topLeft(), bar.topRight());
    QRect textRect = bar;
    textRect.setLeft(textRect.left() + 4);
    if (m_countdown <= 0) {
        drawMessage(painter, textRect, m_currentText, m_currentType);
        return;
    }
    // With a countdown of 20 and a bar 22 pixels high, the current text starts at -20 and the
    // previous one right below it at 2. Both move down one pixel with each tick.
    const QRect current = textRect.translated(0, -m_countdown);
    drawMessage(painter, current, m_currentText, m_currentType);
    const QRect previous(current.left(), current.bottom() + 1, current.width(), current.height());
    drawMessage(painter, previous, m_previousText, m_previousType);
}

void YTStatusBar::mouseDoubleClickEvent(QMouseEvent*)
{
    // The guarded pointer turns null if the dialog is destroyed, so a new one can open even when
    // finished never cleared the flag.
    if (m_logOpen && m_logDialog)
        return;
    auto* dialog = new LogDlg(this);
    // Hands over the entries so far; the connection below then delivers the later ones.
    dialog->setEntries(m_entries);
    connect(this, &YTStatusBar::logEntryAdded, dialog, &LogDlg::onLogEntry);
    connect(dialog, &QDialog::finished, this, [this] { m_logOpen = false; });
    dialog->show();
    m_logDialog = dialog;
    m_logOpen = true;
}
