#pragma once
// The props panel: attaches the prop "Props0" of the current actor (a full-body Kova device
// actor with exactly one prop sensor) to a joint, shows the 3D view's draggers of its
// contact point and geometry, and keeps the geometry matrix and the joint in the actor's
// parameter file. One listener per actor takes the 3D view's reports.
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zucore/solver/actorsmanager.h"
#include "zusdk/zuapplication.h"

class IPropsView;
class PropsPropertyChange;

namespace Ui {
class PropsPanel;
}

class PropsPanel : public QWidget, public zucore::solver::ActorsManager::IDelegate, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    using Matrix = std::array<double, 16>;

    static constexpr int kPropNumber = 160;  // "Props0"
    static constexpr int kDefaultJointEntry = 10;  // "RightHand"

    // `view`: the 3D view (null: the player facade's).
    explicit PropsPanel(QWidget* parent = nullptr, IPropsView* view = nullptr);
    ~PropsPanel() override;

    // The entry of one actor (by the id the 3D view knows it by).
    struct Entry {
        PropsPropertyChange* listener = nullptr;  // owned; null for an entry a check box made
        Actor* actor = nullptr;
        bool registered = false;  // the listener is in the view's registry
        uint8_t hasProps = 0;
        uint8_t showProps = 0;
        uint8_t showContact = 0;
    };
    const std::map<unsigned, Entry>& entries() const { return m_entries; }
    Actor* currentActor() const { return m_current; }
    // The bone indices of the joint list, in list order.
    const std::vector<int>& joints() const { return m_joints; }
    static std::string propName() { return "Props0"; }

    // Whether the actor has exactly one prop sensor: a full-body device actor of a Kova
    // device, one of whose sensors the Kova joint map puts on joint 160, 161, 163 or 164.
    static bool hasOnePropSensor(Actor* actor);
    // The parameter-file text of a matrix (16 numbers, each followed by a space), and back:
    // nothing unless 16 finite numbers can be read.
    static QString matrixText(const Matrix& m);
    static std::optional<Matrix> matrixFromText(const QString& text);

    // ActorsManager::IDelegate
    void currentActorChanged(Actor* now, Actor* old, zucore::solver::ActorsManagerBase* list) override;
    void actorAdded(Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorsReloaded(zucore::solver::ActorsManagerBase* list) override;
    void actorsClearing(zucore::solver::ActorsManagerBase* list) override;
    // ZUApplication::IDelegate
    void OnBeginRecord(const QString& path) override;
    void OnEndRecord(const QString& path) override;
    void OnLanguageChanged() override;
    void OnSceneReady() override;

public slots:
    void on_props_remove_btn_clicked();
    void on_props_apply_btn_clicked();
    void on_ContactManipulatorShowCheckBox_toggled(bool checked);
    void on_ShowPropsManipulatorCheckBox_toggled(bool checked);
    void on_props_reset_btn_clicked();
    void NotifyProHasPropsFlag(int actorId);
    void NotifyProContactChanged(int actorId);

private:
    void fillJointList();
    void refresh();
    void addEntry(Actor* actor);
    void removeEntry(Actor* actor);
    // Registers the listeners the view has not got yet and enables picking while entries
    // exist; nothing until the view is initialised.
    void registerPending();
    bool viewReady() const;
    void applyProp(bool reset);
    void clearEntry(Entry& entry);
    Entry* entryOf(Actor* actor);

    Ui::PropsPanel* ui;
    IPropsView* m_view;
    std::map<unsigned, Entry> m_entries;
    Actor* m_current = nullptr;
    std::vector<int> m_joints;
    bool m_pickEnabled = false;  // picking was switched on in the view
};
