#pragma once
// The "Sensor Map" panel: the sensor view that fits the current actor above the actor list.
#include "zucore/solver/actorsmanager.h"

#include <QMap>
#include <QString>
#include <QWidget>

class ActorListWidget;
class ModelViewContainer;
class QResizeEvent;
class QSplitter;
class YtModelView;

class YTSensorsManagerPanel : public QWidget, public zucore::solver::ActorsManager::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    using ActorsManagerBase = zucore::solver::ActorsManagerBase;

    // View kinds: the single legacy device, legacy multi, the full body with the prop.
    enum ViewKind { SingleLegacyView = 0, LegacyMultiView = 1, FullBodyView = 2 };

    explicit YTSensorsManagerPanel(QWidget* parent = nullptr);
    ~YTSensorsManagerPanel() override;

    void showView(int kind);
    YtModelView* createView(int kind);
    void chooseViewForFileActor(Actor* actor);
    void chooseViewForDeviceActor(Actor* actor);

    void currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list) override;
    void actorSensorsBound(Actor* actor, ActorsManagerBase* list) override;
    void actorRemoving(Actor* actor, ActorsManagerBase* list) override;

    // The kind shown now (-1 before the first view).
    int currentKind() const;
    YtModelView* currentView() const { return currentView_; }
    // The view of a kind, null until it is first shown.
    YtModelView* view(int kind) const { return views_.value(kind, nullptr); }
    ActorListWidget* actorList() const { return actorList_; }
    QSplitter* splitter() const { return splitter_; }
    // Refresh interval of every view, made now or later (milliseconds).
    void setRefreshInterval(int ms);

    // The template file of a view kind.
    static QString templateName(int kind);

signals:
    void setActor(zucore::solver::Actor* pActor);
    void renameActor(QString strName);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSplitter* splitter_;
    YtModelView* currentView_ = nullptr;
    ModelViewContainer* container_;
    QMap<int, YtModelView*> views_;
    ActorListWidget* actorList_ = nullptr;
    int refreshInterval_ = 0;
};
