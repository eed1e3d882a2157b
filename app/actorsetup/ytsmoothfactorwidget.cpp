/*
 * Edits an actor's smoothing settings, with ActorSolver as the place where they live. refresh
 * copies them from the solver into the form, Apply checks the six fields and writes them back
 * together, and the filter box writes as soon as it is toggled. readKeys and writeKeys move the
 * same settings between the solver and a parameter file without going through the form. Lost-data
 * fitting is held by CoreSolver for the whole solver, so it is not stored in the file, and loading
 * a file or resetting turns it off.
 */
#include "app/actorsetup/ytsmoothfactorwidget.h"

#include "app/actorsetup/panelcontainer.h"
#include "ui_ytsmoothfactorwidget.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/params/actorparamfile.h"
#include "zusdk/zuuimanager.h"

#include <QIntValidator>
#include <QLocale>
#include <QSignalBlocker>

using zucore::solver::ActorSolver;
using zucore::solver::CoreSolver;
using zucore::solver::PlayController;
using zucore::solver::SmoothFactors;

namespace {

// The parameter-file keys in the order they are read and written.
struct Key {
    const char* name;
    // A pointer to member lets one loop serve the six factors in both directions, so reading and
    // writing cannot drift apart in their keys.
    int SmoothFactors::*factor;
};
const Key kKeys[] = {
    {"FeetDisp", &SmoothFactors::feetDisp},
    {"FeetRot", &SmoothFactors::feetRot},
    {"GlobalDisp", &SmoothFactors::globalDisp},
    {"GlobalRot", &SmoothFactors::globalRot},
    {"HipDisp", &SmoothFactors::hipDisp},
    {"HipRot", &SmoothFactors::hipRot},
};

}  // namespace

YTSmoothFactorWidget::YTSmoothFactorWidget(QWidget* parent)
    : ActorParamsWidget(parent)
    , ui_(new Ui::YTSmoothFactorWidget)
{
    // setupUi also connects the on_<object>_<signal> slots by name, so renaming a widget in the
    // form cuts off its slot without a compile error.
    ui_->setupUi(this);
    observe();
    PlayController::instance().addDelegate(this);
    setEnabled(false);
    for (const Field& f : fields()) {
        // The C locale matches the parsing in Apply. The validator still lets unfinished input
        // such as an empty field stand, so Apply checks the range again.
        auto* v = new QIntValidator(1, 50, f.edit);
        v->setLocale(QLocale::c());
        f.edit->setValidator(v);
        f.edit->setPlaceholderText(tr("Range(1--50)"));
    }
    refresh();
}

YTSmoothFactorWidget::~YTSmoothFactorWidget()
{
    PlayController::instance().removeDelegate(this);
}

QList<YTSmoothFactorWidget::Field> YTSmoothFactorWidget::fields() const
{
    // The widget pointers come from the form, so this works only after setupUi.
    return {
        {ui_->lineEdit_FD, &SmoothFactors::feetDisp},
        {ui_->lineEdit_HR, &SmoothFactors::hipRot},
        {ui_->lineEdit_HD, &SmoothFactors::hipDisp},
        {ui_->lineEdit_FR, &SmoothFactors::feetRot},
        {ui_->lineEdit_OD, &SmoothFactors::globalDisp},
        {ui_->lineEdit_OR, &SmoothFactors::globalRot},
    };
}

void YTSmoothFactorWidget::showFactors(const SmoothFactors& factors)
{
    for (const Field& f : fields())
        f.edit->setText(QString::number(factors.*f.factor));
}

void YTSmoothFactorWidget::setFieldsEnabled(bool on)
{
    for (const Field& f : fields())
        f.edit->setEnabled(on);
}

void YTSmoothFactorWidget::refresh()
{
    // Without a current actor the form shows default factors and the filter off.
    SmoothFactors factors;
    bool filter = false;
    if (Actor* actor = currentActor()) {
        ActorSolver& s = ActorSolver::instance();
        factors = s.getSmoothFactor(actor);
        filter = s.isSmoothFilterEnabled(actor);
    }
    shown_ = factors;
    showFactors(factors);
    {
        // An unblocked setChecked would run on_checkBox_Enable_toggled and write the state
        // straight back to the solver. The slot's other task, enabling the fields, is therefore
        // done by hand below.
        const QSignalBlocker block(ui_->checkBox_Enable);
        ui_->checkBox_Enable->setChecked(filter);
    }
    setFieldsEnabled(filter);
    // The one write of a refresh: lost-data fitting goes off with the box.
    ui_->checkBox_LostDataFit->setChecked(false);
}

void YTSmoothFactorWidget::on_checkBox_Enable_toggled(bool checked)
{
    setFieldsEnabled(checked);
    if (Actor* actor = currentActor())
        ActorSolver::instance().enableSmoothFilter(checked, actor);
}

void YTSmoothFactorWidget::on_checkBox_LostDataFit_toggled(bool checked)
{
    CoreSolver::instance().enableLostDataFitting(checked);
}

void YTSmoothFactorWidget::on_pushButton_Apply_clicked()
{
    setFocus();
    bool valid = true;
    // The loop goes on after a bad field, so each bad one is cleared: 1 and 50 pass, while 0, 51
    // and empty text fail.
    for (const Field& f : fields()) {
        bool ok = false;
        const int n = QLocale::c().toInt(f.edit->text().trimmed(), &ok);
        if (!ok || n <= 0 || n > 50) {
            f.edit->clear();
            valid = false;
        }
    }
    Actor* actor = currentActor();
    // The check comes before the test for an actor, so bad input is reported even when there is
    // none to apply it to.
    if (!valid) {
        ZUApplication* app = ZUApplication::instance();
        if (ZUUIManager* ui = app ? app->uiManager() : nullptr)
            ui->messageBox(tr("Error, Value is invalid!"), 0, ui->mainWindow());
        // The fields show the current actor's own values again.
        refresh();
        ui_->lineEdit_OR->setFocus();
        return;
    }
    if (!actor)
        return;
    // Starting from the last values read keeps whatever the six fields do not cover.
    SmoothFactors given = shown_;
    for (const Field& f : fields())
        given.*f.factor = QLocale::c().toInt(f.edit->text().trimmed());
    // Shows the numbers as they were understood: "07" becomes 7.
    for (const Field& f : fields()) {
        f.edit->setFocus();
        f.edit->setText(QString::number(given.*f.factor));
    }
    ui_->lineEdit_OR->setFocus();
    // Reached only when the six fields are valid, so the solver does not get a partly checked set.
    ActorSolver::instance().setSmoothFactor(given, actor);
    shown_ = given;
}

void YTSmoothFactorWidget::on_pushButtonReset_clicked()
{
    Actor* actor = currentActor();
    if (!actor)
        return;
    ActorSolver& s = ActorSolver::instance();
    s.setSmoothFactor(SmoothFactors(), actor);
    s.enableSmoothFilter(false, actor);
    // Called directly because the box may be clear already, and refresh would then emit no toggle
    // to switch the fitting off.
    CoreSolver::instance().enableLostDataFitting(false);
    refresh();
}

void YTSmoothFactorWidget::readKeys(ActorParamFile& file, Actor* actor)
{
    // Starts from the defaults and goes to the given actor in the solver; the form follows at the
    // next refresh.
    SmoothFactors factors;
    for (const Key& k : kKeys)
        file.getInt(QString::fromLatin1(k.name), factors.*k.factor);
    bool filter = false;
    file.getBool(QStringLiteral("SmoothEnable"), filter);
    ActorSolver& s = ActorSolver::instance();
    s.setSmoothFactor(factors, actor);
    s.enableSmoothFilter(filter, actor);
    CoreSolver::instance().enableLostDataFitting(false);
}

void YTSmoothFactorWidget::writeKeys(ActorParamFile& file, Actor* actor)
{
    ActorSolver& s = ActorSolver::instance();
    // Saves what the solver holds, so text typed but not applied does not reach the file.
    const SmoothFactors factors = s.getSmoothFactor(actor);
    const bool filter = s.isSmoothFilterEnabled(actor);
    for (const Key& k : kKeys)
        file.setInt(QString::fromLatin1(k.name), factors.*k.factor);
    file.setByte(QStringLiteral("SmoothEnable"), filter ? 1 : 0);
}

void YTSmoothFactorWidget::currentActorChanged(Actor* now, Actor*, ActorsManagerBase*)
{
    refresh();
    setEnabled(usable(now));
}

void YTSmoothFactorWidget::fileOpened(const std::string&, int, PlayController*)
{
    // Opening a file enables the panel without waiting for a change of actor.
    setEnabled(true);
}

void YTSmoothFactorWidget::OnLanguageChanged()
{
    ui_->retranslateUi(this);
}

YTSmoothFactorPanel::YTSmoothFactorPanel(QWidget* parent)
    : QWidget(parent)
    , widget_(putInContainer<YTSmoothFactorWidget>(this))
{}
