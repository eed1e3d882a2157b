#pragma once
// One row of the actor list: the actor's name, its body size and, for a device actor, its
// sensor combination mode, with the row's device commands on buttons and in a context menu.
#include "zucore/solver/actorrecords.h"
#include "zucore/solver/actorsolver.h"
#include "zusdk/bodydimension.h"
#include "zusdk/zuapplication.h"

#include <QLineEdit>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QComboBox;
class QContextMenuEvent;
class QHBoxLayout;
class QLabel;

class QMenu;
class QMouseEvent;
class QPushButton;

class ActorItem : public QWidget,
                  public BodyDimensionManager::IDelegate,
                  public zucore::solver::ActorSolver::ISolvingFactorsListener,
                  public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    using BoneDimensions = zucore::solver::BoneDimensions;

    // The entries of the context menu.
    enum Entry { RenameEntry, ZeroEntry, CalibrateEntry, SleepEntry, PowerOffEntry, DisconnectEntry, ReconnectEntry };

    ActorItem(Actor* actor, QWidget* parent = nullptr);
    ~ActorItem() override;

    // Null once the row has left the list.
    Actor* actor() const { return actor_; }
    // The row leaves the list: it unregisters from the body sizes, the solver and the host
    // and forgets its actor at once (its widget goes later).
    void detach();
    // Every text anew in the current language; the choices and the solver stay untouched.
    void retranslateUi();
    // The selected look: a file actor's picture changes with it.
    void setSelectedLook(bool selected);
    bool selectedLook() const { return selectedLook_; }
    // The actor was renamed elsewhere.
    void showName(const QString& name);

    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* pictureLabel() const { return pictureLabel_; }
    QComboBox* bodySizeBox() const { return bodyDim_; }
    QComboBox* combinationBox() const { return combination_; }
    // "Z" for a device actor, "Zero" for a file actor.
    QPushButton* zeroButton() const { return zeroButton_; }
    QPushButton* calibrateButton() const { return calibrateButton_; }
    QMenu* contextMenu() const { return menu_; }
    // The menu's entry, null when the row has none.
    QAction* entry(Entry e) const { return entries_.value(e, nullptr); }
    // The open name editor, or null.
    QLineEdit* nameEditor() const { return editor_.data(); }
    const BoneDimensions& defaultDimensions() const { return defaults_; }

    // Built-in dimensions of a device actor (metres, solver order).
    static BoneDimensions builtInDimensions();
    // A profile's lengths as the solver takes them (centimetres to metres).
    static BoneDimensions solverDimensions(const BodySegmentLengths& lengths);
    // The text of a combination mode in the current language.
    static QString modeText(int code);

    void OnBodyDimensionAdded(BodyDimension* profile) override;
    void OnBodyDimensionRemoved(BodyDimension* profile) override;
    void OnBodyDimensionChanged(BodyDimension* profile) override;
    void combinationModeChanged(int mode, Actor* actor) override;
    void OnBeginRecord(const QString& path) override;
    void OnEndRecord(const QString& path) override;

signals:
    void onBeginRecord();
    void onEndRecord();

public slots:
    void editActorName();
    void changeActorName();
    void setDimension(int index);
    void onChangeSensorCombination(QString text);
    void zeroActor();
    void calibrateActor();
    void sleepActor();
    void reconnectActor();
    void powerOffActor();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void tieToRecording(QWidget* widget);
    void tieToRecording(QAction* action);
    QAction* addEntry(Entry e, void (ActorItem::*slot)());
    void fillBodySizes();
    void buildCombinationList();
    void connectBodySizes();
    void connectCombination();
    void applyDimensions(const BoneDimensions& dims);
    // A hub's actor keeps its body-size choice in the hub's parameter file ("BodySize", the
    // profile's name; empty for the default): written when chosen, read when the row is made.
    void rememberBodySize(int index);
    void restoreBodySize();
    BodyDimensionManager* bodies() const;
    bool isRecording() const;
    // The row's actor while the actors manager still lists it, else null.
    Actor* listedActor() const;

    Actor* actor_;
    bool fileActor_;
    int family_;
    QMenu* menu_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* pictureLabel_ = nullptr;
    QComboBox* bodyDim_ = nullptr;
    QComboBox* combination_ = nullptr;
    QPushButton* zeroButton_ = nullptr;
    QPushButton* calibrateButton_ = nullptr;
    QMap<Entry, QAction*> entries_;
    QPointer<QLineEdit> editor_;
    bool selectedLook_ = false;
    BoneDimensions defaults_;
    QPixmap normalPicture_;
    QPixmap selectedPicture_;
    QMap<int, QString> modeTexts_;
    QMetaObject::Connection bodySizeLink_;
    QMetaObject::Connection combinationLink_;
    // What the row registered with, so it unregisters from the same objects.
    BodyDimensionManager* registeredBodies_ = nullptr;
    ZUApplication* registeredApp_ = nullptr;
    bool registeredSolver_ = false;
};
