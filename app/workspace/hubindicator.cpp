/*
 * Turns the watch's hub list into one line of rich text, rebuilt whole whenever the watch reports
 * a change and when the language or palette changes. The label's own text is the only store:
 * plainText() and the tool tip are read back from it. With no watch, or no hubs, the text is empty
 * and the label hides.
 */
#include "app/workspace/hubindicator.h"

#include "app/shell/feedback/ytstatusbar.h"

#include <QColor>
#include <QEvent>
#include <QPalette>
#include <QStringList>
#include <QTextDocument>

#include <cmath>

HubIndicator::HubIndicator(HubWatch* watch, QWidget* parent)
    : QLabel(parent)
    , watch_(watch)
{
    setObjectName(QStringLiteral("hubIndicator"));
    setTextFormat(Qt::RichText);
    setContentsMargins(6, 0, 6, 0);
    // Many hubs never widen the window: the text is cut, its tip holds it whole.
    setMinimumWidth(1);
    if (watch)
        connect(watch, &HubWatch::changed, this, &HubIndicator::refresh);
    refresh();
}

void HubIndicator::refresh()
{
    QStringList parts;
    const auto* bar = qobject_cast<const YTStatusBar*>(parentWidget());
    const QColor warning = bar ? bar->typeColour(1) : YTStatusBar::warningColour(palette().color(QPalette::Window));
    if (watch_) {
        for (const HubWatch::Hub& h : watch_->hubs()) {
            // Hub names come from the device: shown literally.
            const QString name = h.name.toHtmlEscaped();
            if (h.state == HubWatch::State::Lost) {
                // Both values go in with one arg() call, so a percent sign in the hub's name is
                // not taken for a place marker.
                parts << QStringLiteral("<span style=\"color:%1\">%2</span>")
                             .arg(warning.name(), tr("%1: lost").arg(name));
            } else if (h.measuredHz > 0) {
                parts << tr("%1: streaming, %2 Hz").arg(name).arg(std::lround(h.measuredHz));
            } else {
                // The rate stays 0 until a two-second window closes, for a new hub and for one
                // just back.
                parts << tr("%1: streaming").arg(name);
            }
        }
    }
    setText(parts.join(QStringLiteral(" &nbsp;|&nbsp; ")));
    setToolTip(plainText());
    // Shown only inside a bar: alone it would open a window of its own.
    setVisible(!parts.isEmpty() && parentWidget());
}

QString HubIndicator::plainText() const
{
    if (text().isEmpty())
        return QString();
    QTextDocument doc;
    doc.setHtml(text());
    return doc.toPlainText();
}

void HubIndicator::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The warning colour is written into the text as a fixed value, so a new palette needs new
    // text.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
}
