#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QTimer;
class QWidget;

// Acts on the next modal dialog that the program itself opens (a form of its own, not a
// prompt): waits for it while the program's modal loop runs, then calls `act`, which
// fills fields and presses a button. Fails the test when no dialog appeared in time, and
// closes (rejects) a driven dialog that is still open after the same time.
class ModalDriver : public QObject
{
    Q_OBJECT
public:
    explicit ModalDriver(std::function<void(QDialog*)> act, int timeoutMs = 20000);
    ~ModalDriver() override;

    bool done() const { return m_done; }

    // Helpers for `act`: by object name, or for buttons also by their text.
    static bool setText(QWidget* dialog, const QString& objectName, const QString& text);
    static bool setChecked(QWidget* dialog, const QString& objectName, bool checked);
    static bool click(QWidget* dialog, const QString& nameOrText);

private:
    void poll();

    std::function<void(QDialog*)> m_act;
    QPointer<QWidget> m_existing;
    QTimer* m_timer = nullptr;
    int m_remainingPolls = 0;
    int m_timeoutMs = 0;
    bool m_done = false;
};
