/*
 * Copies three stored values into two lists and a check box, and on saving passes the results to
 * the settings store, the solver and the connected devices. The constructor builds the widgets
 * first, then readSettings fills the members and refresh fills the widgets from them. The members
 * hold the last loaded or saved values, and save compares the two lists with them to find a
 * change. Because refresh reads no settings itself, a value changed in the store shows up only
 * when readSettings runs before it.
 */
#include "app/shell/dialogs/settingsadvanced.h"

#include "app/shell/dialogs/settingsvalues.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/coresolver.h"
#include "zusdk/actorhandle.h"
#include "zusdk/zuapplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using settingsvalues::selectedData;
using settingsvalues::storedBool;
using settingsvalues::storedInt;

}  // namespace

SettingsAdvanced::SettingsAdvanced(QWidget* parent)
    : SettingsPageTemplate(parent)
{
    setObjectName(QStringLiteral("settingsAdvanced"));
    auto* layout = new QVBoxLayout(this);
    // The context is spelled out because tr() would search under the class name with its capital
    // S, and translation contexts must match exactly.
    group_ = new QGroupBox(QCoreApplication::translate("settingsAdvanced", "Contact Optimization Level"), this);
    group_->setObjectName(QStringLiteral("groupBox"));
    auto* row = new QHBoxLayout(group_);
    levelLabel_ = new QLabel(QCoreApplication::translate("settingsAdvanced", "Level"), group_);
    levelLabel_->setObjectName(QStringLiteral("label"));
    levelLabel_->setMinimumWidth(60);
    optLevel_ = new QComboBox(group_);
    optLevel_->setObjectName(QStringLiteral("optLevel"));
    optLevel_->setMinimumWidth(60);
    row->addWidget(levelLabel_);
    row->addWidget(optLevel_);
    row->addStretch(1);
    finger_ = new QCheckBox(QCoreApplication::translate("settingsAdvanced", " More Finger DoFs "), this);
    finger_->setObjectName(QStringLiteral("fingerConstrain"));
    auto* gyroRow = new QHBoxLayout;
    gyroLabel_ = new QLabel(QCoreApplication::translate("settingsAdvanced", "Gyro Mode:"), this);
    gyroLabel_->setObjectName(QStringLiteral("gyroLabel"));
    gyro_ = new QComboBox(this);
    gyro_->setObjectName(QStringLiteral("gyroComBox"));
    gyro_->setMinimumWidth(100);
    gyroRow->addWidget(gyroLabel_);
    gyroRow->addWidget(gyro_);
    gyroRow->addStretch(1);
    layout->addWidget(group_);
    layout->addWidget(finger_);
    layout->addLayout(gyroRow);
    layout->addStretch(1);

    readSettings();
    refresh();
}

QString SettingsAdvanced::title() const
{
    return tr("Advanced");
}

void SettingsAdvanced::readSettings()
{
    QSettings* s = shellContext().settings;
    fingerConstrain_ = s
        ? s->value(QLatin1String(SettingsKey::FingerConstrain), SettingsDefault::FingerConstrain).toBool()
        : SettingsDefault::FingerConstrain;
    contactLevel_ = storedInt(s, SettingsKey::ContactOptLevel, SettingsDefault::ContactOptLevel);
    gyroType_ = storedInt(s, SettingsKey::GyroType, SettingsDefault::GyroType);
}

void SettingsAdvanced::refresh()
{
    // Cleared first, so that a repeated refresh does not double the entries.
    optLevel_->clear();
    for (int level = 0; level <= 10; ++level)
        optLevel_->addItem(QString::number(level), level);
    // Adding the first item to an empty list selects it, so the index has to be set even when
    // nothing matches. A stored level of 12 gives -1 from findData, which removes the selection.
    optLevel_->setCurrentIndex(optLevel_->findData(contactLevel_));
    gyro_->clear();
    gyro_->addItem(tr("9 axis"), 0);
    gyro_->addItem(tr("6 axis"), 1);
    gyro_->addItem(tr("Auto detect"), 2);
    gyro_->setCurrentIndex(gyro_->findData(gyroType_));
    const ZUApplication* app = ZUApplication::instance();
    // The mode can be changed only while recordState is 0; without an application object the list
    // stays enabled.
    gyro_->setEnabled(!app || app->recordState() == 0);
    // The box and the setting are opposites: a stored constraint of true shows as unticked, and
    // save inverts it back.
    finger_->setChecked(!fingerConstrain_);
}

bool SettingsAdvanced::save()
{
    QSettings* s = shellContext().settings;
    zucore::solver::CoreSolver& solver = zucore::solver::CoreSolver::instance();
    // A list without a selection (a stored value outside it) changes nothing.
    int gyro = 0;
    if (selectedData(gyro_, &gyro) && gyro != gyroType_) {
        if (s)
            s->setValue(QLatin1String(SettingsKey::GyroType), gyro);
        // Updated at once, so saving again without a new choice does not reconnect the devices a
        // second time.
        gyroType_ = gyro;
        const zucore::solver::ActorsManager& actors = zucore::solver::ActorsManager::instance();
        for (int i = 0; i < actors.actorCount(); ++i) {
            zucore::solver::Actor* actor = actors.actorAt(i);
            // Only live actors with sensor type 1 are reconnected; empty slots and actors of the
            // file kind are passed over.
            if (actor && actor->kind() != zucore::solver::Actor::FileKind && actor->sensorType() == 1)
                ActorHandle(actor).reconnect();
        }
    }
    int level = 0;
    if (selectedData(optLevel_, &level) && level != contactLevel_) {
        if (s)
            s->setValue(QLatin1String(SettingsKey::ContactOptLevel), level);
        contactLevel_ = level;
        solver.setFeetContactOptimizationLevel(level);
    }
    const bool constrain = !finger_->isChecked();
    // Unlike the two lists, the finger setting is applied and stored on every save, changed or
    // not.
    solver.enableGameModeForFingers(constrain);
    if (s)
        s->setValue(QLatin1String(SettingsKey::FingerConstrain), constrain);
    fingerConstrain_ = constrain;
    return true;
}
