#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QKeyEvent;
class QPushButton;

// Busy overlay: a frameless, window-modal picture with a short text in its middle and
// a second picture turning on top of it. Created, counted and deleted by YTGuiManager.
// While the work it waits for can be given up, a Cancel button (and Escape) asks for that.
class HintSearchingSensors : public QWidget
{
    Q_OBJECT
public:
    HintSearchingSensors(QWidget* parent, const QString& text, int kind);
    ~HintSearchingSensors() override;

    static QString backgroundPathFor(int kind, const QString& languageCode);

    QString text() const { return m_text; }
    QString backgroundPath() const { return m_backgroundPath; }
    double angle() const { return m_angle; }
    int timerId() const { return m_timer; }
    // Shows or hides the Cancel button.
    void setCancelOffered(bool offered);
    bool isCancelOffered() const;
    QPushButton* cancelButton() const { return m_cancel; }

    int showCount = 1;

signals:
    // Cancel was pressed; the button is gone by then.
    void cancelRequested();

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
    QString m_backgroundPath;
    QPixmap m_background;
    QPixmap m_spinner;
    double m_angle = 0.0;
    int m_timer = 0;
    QPushButton* m_cancel = nullptr;
};
