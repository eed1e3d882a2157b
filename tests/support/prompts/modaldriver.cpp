/*
 * Polls from a timer for a modal dialog that was not there at construction, then hands it to the
 * test's action once. The timer fires inside the dialog's own event loop, so the driver must be
 * created before the call that opens the dialog. Whether a dialog came is judged in the
 * destructor, through m_done.
 */
#include "tests/support/prompts/modaldriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

namespace {
constexpr int kPollMs = 10;
}

ModalDriver::ModalDriver(std::function<void(QDialog*)> act, int timeoutMs)
    : m_act(std::move(act)), m_existing(QApplication::activeModalWidget())
{
    // The wait is counted in ticks: 20000 ms gives 2000 polls, and a timeout under 10 ms still
    // gives one.
    m_remainingPolls = qMax(1, timeoutMs / kPollMs);
    m_timeoutMs = timeoutMs;
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer->start();
}

ModalDriver::~ModalDriver()
{
    if (!m_done)
        ADD_FAILURE() << "no modal dialog appeared for the driver";
}

void ModalDriver::poll()
{
    if (m_done)
        return;
    // Giving up only stops the timer; m_done stays false, and the destructor turns that into the
    // test failure.
    if (--m_remainingPolls < 0) {
        m_timer->stop();
        return;
    }
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog == m_existing || !dialog->isVisible())
        return;
    // Stopped and marked done before the action runs, because the action may spin an event loop in
    // which another tick would call it again.
    m_timer->stop();
    m_done = true;
    // The action may close and delete the dialog, so the later check holds a guarded pointer that
    // turns null.
    QPointer<QDialog> acted(dialog);
    m_act(dialog);
    // A dialog the action left open would block the test for good: close it in time.
    QTimer::singleShot(m_timeoutMs, this, [acted] {
        if (acted && acted->isVisible()) {
            ADD_FAILURE() << "the driven dialog was left open";
            acted->reject();
        }
    });
}

bool ModalDriver::setText(QWidget* dialog, const QString& objectName, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(objectName);
    if (!edit) {
        ADD_FAILURE() << "no line edit \"" << objectName.toStdString() << "\"";
        return false;
    }
    edit->setText(text);
    return true;
}

bool ModalDriver::setChecked(QWidget* dialog, const QString& objectName, bool checked)
{
    auto* button = dialog->findChild<QAbstractButton*>(objectName);
    if (!button) {
        ADD_FAILURE() << "no check box \"" << objectName.toStdString() << "\"";
        return false;
    }
    button->setChecked(checked);
    return true;
}

bool ModalDriver::click(QWidget* dialog, const QString& nameOrText)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // Mnemonic marks are dropped from the button's text, so "OK" finds "&OK"; the first match
        // wins.
        if (button->objectName() == nameOrText || button->text().remove(QLatin1Char('&')) == nameOrText) {
            button->click();
            return true;
        }
    }
    ADD_FAILURE() << "no button \"" << nameOrText.toStdString() << "\"";
    return false;
}
