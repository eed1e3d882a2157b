#pragma once
// Page 2 of the import wizard, after an ambiguous placement: the actor's candidate sensors on
// a drawing where they can be dragged to the right joints.
#include <QWizardPage>

class KovaCandidateSensorMapWiget;

namespace zucore::solver {
class Actor;
}

class CandidatePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CandidatePage(QWidget* parent = nullptr);

    void setActor(zucore::solver::Actor* actor);
    // Writes the shown assignment to the actor.
    void apply();
    // The drawing, made on first use: start-up does not wait for a page rarely shown.
    KovaCandidateSensorMapWiget* mapWidget();
    void initializePage() override;

public slots:
    void onLanguageChanged();

private:
    KovaCandidateSensorMapWiget* map_ = nullptr;
};
