/*
 * Wraps the sensor map, which is created by whichever of initializePage, setActor or apply needs
 * it first.
 */
#include "harvester/candidatepage.h"

#include <QVBoxLayout>

#include "app/actorsetup/sensormap/kovacandidate.h"

CandidatePage::CandidatePage(QWidget* parent)
    : QWizardPage(parent)
{
    resize(400, 300);
    // The layout installs itself on the page here; mapWidget relies on layout() being non-null
    // when it adds the map.
    new QVBoxLayout(this);
}

KovaCandidateSensorMapWiget* CandidatePage::mapWidget()
{
    if (!map_) {
        map_ = new KovaCandidateSensorMapWiget(this);
        layout()->addWidget(map_);
    }
    return map_;
}

void CandidatePage::initializePage()
{
    mapWidget();
}

void CandidatePage::setActor(zucore::solver::Actor* actor)
{
    mapWidget()->setActor(actor);
}

void CandidatePage::apply()
{
    mapWidget()->apply();
}

void CandidatePage::onLanguageChanged()
{
    setWindowTitle(QStringLiteral("WizardPage"));
}
