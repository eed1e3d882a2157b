#include "harvester/candidatepage.h"

#include <QVBoxLayout>

#include "app/actorsetup/sensormap/kovacandidate.h"

CandidatePage::CandidatePage(QWidget* parent)
    : QWizardPage(parent)
    , map_(new KovaCandidateSensorMapWiget(this))
{
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(map_);
}

void CandidatePage::setActor(zucore::solver::Actor* actor)
{
    map_->setActor(actor);
}

void CandidatePage::apply()
{
    map_->apply();
}

void CandidatePage::onLanguageChanged()
{
    setWindowTitle(QStringLiteral("WizardPage"));
}
