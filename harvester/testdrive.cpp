/*
 * Works through a queue of scripted actions by polling the wizard from a 100 ms timer. Each tick
 * tries the first action; one that reports itself done is traced and dropped, one that is not
 * ready stays for the next tick. The time-out starts anew after each finished action, and passing
 * it empties the queue and closes the wizard.
 */
#include "harvester/testdrive.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTimer>

#include "app/shell/tracelog.h"
#include "harvester/bodysize.h"
#include "harvester/exportfiledetail.h"
#include "harvester/fileitemwidget.h"
#include "harvester/rawfilelist.h"
#include "harvester/wizardpagemanager.h"

WizardTestDrive::WizardTestDrive(WizardPageManager* wizard, QList<QStringList> actions)
    : QObject(wizard)
    , wizard_(wizard)
    , actions_(std::move(actions))
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &WizardTestDrive::tick);
    timer_->start(100);
    stepStarted_ = QDateTime::currentMSecsSinceEpoch();
}

void WizardTestDrive::tick()
{
    if (actions_.isEmpty()) {
        timer_->stop();
        return;
    }
    if (tryStep(actions_.first())) {
        TraceLog::write(QStringLiteral("test script done %1").arg(actions_.first().join(QLatin1Char(' '))));
        actions_.removeFirst();
        stepStarted_ = QDateTime::currentMSecsSinceEpoch();
        return;
    }
    if (QDateTime::currentMSecsSinceEpoch() - stepStarted_ > kStepTimeoutMs) {
        TraceLog::write(QStringLiteral("test script timed out at %1").arg(actions_.first().join(QLatin1Char(' '))));
        // With the queue empty, the next tick stops the timer.
        actions_.clear();
        wizard_->reject();
    }
}

bool WizardTestDrive::tryStep(const QStringList& step)
{
    // False means not ready: the action is tried again at the next tick, which also holds actions
    // back while a conversion runs.
    if (step.isEmpty() || !wizard_->isEnabled() || wizard_->isImporting())
        return false;
    const QString what = step[0];
    const QString arg = step.value(1);
    FileItemWidget* row = nullptr;
    for (FileItemWidget* r : wizard_->fileList()->rows())
        if (r->name() == arg)
            row = r;
    if (what == QLatin1String("tick")) {
        if (!row)
            return false;
        // A row already selected counts as done without a click.
        if (!row->isSelected())
            row->pickButton()->click();
        return true;
    }
    if (what == QLatin1String("rename")) {
        if (!row)
            return false;
        row->onDoubleClickFileItem(nullptr);
        row->lineEdit()->setText(step.value(2));
        row->onEditFinished();
        return true;
    }
    if (what == QLatin1String("profile")) {
        auto* combo = wizard_->bodySize()->findChild<QComboBox*>();
        if (!combo || combo->findText(arg) < 0)
            return false;
        combo->setCurrentText(arg);
        return true;
    }
    if (what == QLatin1String("filename")) {
        wizard_->exportDetail()->setFileName(arg);
        return true;
    }
    // The three names share one call: on the export page next() runs the page check, which starts
    // the import or goes back to the first page.
    if (what == QLatin1String("next") || what == QLatin1String("import") || what == QLatin1String("nextfile")) {
        if (what == QLatin1String("import"))
            ++importsSeen_;
        wizard_->next();
        return true;
    }
    if (what == QLatin1String("wait"))
        return true;  // ready once the wizard is enabled and no import runs
    if (what == QLatin1String("close")) {
        wizard_->reject();
        return true;
    }
    TraceLog::write(QStringLiteral("test script unknown action %1").arg(what));
    // Counted as done, so an unknown action is passed over at once and does not use up the
    // time-out.
    return true;
}
