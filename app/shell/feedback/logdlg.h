#pragma once

#include <QDialog>
#include <QString>
#include <QVector>

class QEvent;
class QTextEdit;

namespace Ui {
class LogDlg;
}

// One message of the status bar as the log keeps it: its whole text and its type (0
// message, 1 warning, 2 error). The colour is the style's of the moment it is shown.
struct StatusLogEntry {
    QString text;
    int type = 0;
};

// "Details": the status bar's whole message log, following new entries, each in its type's
// colour on the view's own background, laid again when the style changes.
class LogDlg : public QDialog
{
    Q_OBJECT
public:
    explicit LogDlg(QWidget* parent = nullptr);
    ~LogDlg() override;

    QTextEdit* logView() const;
    void setEntries(const QVector<StatusLogEntry>& entries);

public slots:
    void onHtmlLog(const QString& log);
    void onLogEntry(const QString& text, int type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appendEntry(const StatusLogEntry& entry);
    void relayLater();

    Ui::LogDlg* ui;
    QVector<StatusLogEntry> entries_;
    bool relayPending_ = false;
};
