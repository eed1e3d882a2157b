#pragma once

#include "app/shell/feedback/logdlg.h"

#include <QColor>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QVector>

class QProgressBar;

// Status bar with one typed message at a time (0 message, 1 warning, 2 error) that
// slides in over the previous one, falls back to "Ready" after auto-reset messages,
// a progress bar, and a log of every message that a double click shows in "Details".
class YTStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit YTStatusBar(QWidget* parent = nullptr);
    ~YTStatusBar() override;

    QString currentText() const { return m_currentText; }
    int currentType() const { return m_currentType; }
    QString previousText() const { return m_previousText; }
    int previousType() const { return m_previousType; }
    int countdown() const { return m_countdown; }
    bool isAutoResetPending() const { return m_resetTimer != 0; }
    int autoResetTimerId() const { return m_resetTimer; }
    int animationTimerId() const { return m_animationTimer; }
    // The whole log as HTML, each entry in its type's colour on this bar.
    QString htmlLog() const;
    const QVector<StatusLogEntry>& logEntries() const { return m_entries; }
    QProgressBar* progressBar() const { return m_progress; }
    LogDlg* logDialog() const { return m_logDialog; }

    static QString iconPath(int type);
    // The text colour of a type on this bar's background.
    QColor typeColour(int type) const;
    // Amber and red, darkened on a light background and lightened on a dark one until they
    // stand at least 4.5:1 against it.
    static QColor warningColour(const QColor& background);
    static QColor errorColour(const QColor& background);
    static QColor readableOn(QColor colour, const QColor& background);
    // The colour of a type's text on `background`, given the style's text colour there.
    static QColor typeColourOn(int type, const QColor& text, const QColor& background);
    // WCAG contrast ratio of two colours, 1 to 21.
    static double contrastRatio(const QColor& a, const QColor& b);

public slots:
    void message(const QString& msg, bool bAnimation, bool bAutoReset = true);
    void warning(const QString& msg, bool bAnimation, bool bAutoReset = true);
    void error(const QString& msg, bool bAnimation, bool bAutoReset = true);
    void beginProgress();
    void setProgressValue(int value);
    void endProgress();
    void onMessageChanged(const QString& text);

signals:
    void htmlLogAdded(const QString& log);
    // The same entry as text and type, for a view that colours it in its own style.
    void logEntryAdded(const QString& text, int type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setTyped(const QString& text, int type, bool animate, bool autoReset);
    void startAnimation(int interval);
    void restartAutoReset();
    void appendLog();
    QString entryHtml(const StatusLogEntry& entry) const;
    void drawMessage(QPainter& painter, QRect rect, const QString& text, int type) const;

    QString m_currentText;
    int m_currentType = 0;
    QString m_previousText;
    int m_previousType = 0;
    int m_countdown = 0;
    int m_animationTimer = 0;
    int m_resetTimer = 0;
    bool m_logOpen = false;
    QVector<StatusLogEntry> m_entries;
    QProgressBar* m_progress = nullptr;
    QPointer<LogDlg> m_logDialog;
};
