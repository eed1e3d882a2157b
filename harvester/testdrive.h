#pragma once
// The whole-program test drive of the wizard: runs the action lines of the test script one
// after the other, each once the wizard is ready for it. An action that cannot be done within
// its time-out is written to the trace and the wizard is closed.
#include <QList>
#include <QObject>
#include <QStringList>

class QTimer;
class WizardPageManager;

class WizardTestDrive : public QObject
{
    Q_OBJECT
public:
    // Generous: it only turns a hang into a failure.
    static constexpr int kStepTimeoutMs = 600000;

    WizardTestDrive(WizardPageManager* wizard, QList<QStringList> actions);

private:
    void tick();
    bool tryStep(const QStringList& step);

    WizardPageManager* wizard_;
    QList<QStringList> actions_;
    QTimer* timer_;
    qint64 stepStarted_ = 0;
    int importsSeen_ = 0;
};
