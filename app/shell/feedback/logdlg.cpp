/*
 * Shows status messages in a text view, coloured to suit the view's current palette. Typed
 * messages are also kept in entries_, because their colours are fixed in the text once inserted.
 * When the style or palette changes, the view is emptied and refilled from that list.
 */
#include "app/shell/feedback/logdlg.h"

#include "app/shell/feedback/ytstatusbar.h"
#include "ui_logdlg.h"

#include <QColor>
#include <QEvent>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

LogDlg::LogDlg(QWidget* parent)
    : QDialog(parent), ui(new Ui::LogDlg)
{
    ui->setupUi(this);
    // Closing deletes the dialog, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // A style or palette change reaches the view once it is polished anew.
    ui->log->installEventFilter(this);
}

LogDlg::~LogDlg()
{
    delete ui;
}

QTextEdit* LogDlg::logView() const
{
    return ui->log;
}

void LogDlg::setEntries(const QVector<StatusLogEntry>& entries)
{
    entries_ = entries;
    ui->log->clear();
    for (const StatusLogEntry& e : entries_)
        appendEntry(e);
}

void LogDlg::onHtmlLog(const QString& log)
{
    QTextCursor cursor = ui->log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
    cursor.insertHtml(log);
    cursor.movePosition(QTextCursor::End);
    ui->log->setTextCursor(cursor);
}

void LogDlg::onLogEntry(const QString& text, int type)
{
    entries_.append({text, type});
    appendEntry(entries_.last());
}

void LogDlg::appendEntry(const StatusLogEntry& entry)
{
    // The colours of the view as it is now drawn, whatever the style was when the message came.
    const QPalette& palette = ui->log->palette();
    QTextCharFormat format;
    format.setForeground(YTStatusBar::typeColourOn(
        entry.type, palette.color(QPalette::Active, QPalette::Text), palette.color(QPalette::Active, QPalette::Base)));
    QTextCursor cursor = ui->log->textCursor();
    cursor.movePosition(QTextCursor::End);
    // A new block starts only after existing text, so the first message leaves no blank line above
    // it.
    if (!ui->log->document()->isEmpty())
        cursor.insertBlock();
    // Texts carry device names and file paths: they are shown literally.
    cursor.insertText(entry.text, format);
    ui->log->setTextCursor(cursor);
}

bool LogDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->log && (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange))
        relayLater();
    return QDialog::eventFilter(watched, event);
}

void LogDlg::relayLater()
{
    // One change can bring several events; the flag folds them into a single refill.
    if (relayPending_)
        return;
    relayPending_ = true;
    // Waits for the event loop, so the view has handled the change before its palette is read.
    // With this as context, the call is dropped if the dialog is deleted first.
    QTimer::singleShot(0, this, [this] {
        relayPending_ = false;
        // A copy, since setEntries() assigns to entries_ while reading its argument.
        const QVector<StatusLogEntry> all = entries_;
        setEntries(all);
    });
}
