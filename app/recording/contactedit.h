#pragma once
// The contact editor of an opened recording: five strips (left hand, right hand, left foot,
// right foot, hip of the current actor) above a frame ruler. It keeps no contact state of
// its own: every strip is rebuilt from the solver's contact editor after each change. It
// follows the play controller (enabled while a raw recording is open, the play head, the
// play range) and turns the strips' selections into contact edits and recalculations.
#include <QHash>
#include <QVector>
#include <QWidget>

#include <atomic>

#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/contacteditor.h"
#include "zucore/solver/playcontroller.h"

class PixelRuler;
class PixelSlider;
class QGridLayout;
class QLabel;

class ContactEdit : public QWidget,
                    public zucore::solver::PlayController::IDelegate,
                    public zucore::solver::PlayController::IPlayingDelegate,
                    public zucore::solver::ActorsManager::IDelegate,
                    public zucore::solver::ActorSolver::ISolvingFactorsListener
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    using EContactJoint = zucore::solver::ContactEditor::EContactJoint;
    using EContactPoint = zucore::solver::ActorSolver::EContactPoint;

    static constexpr int kRows = 5;

    explicit ContactEdit(QWidget* parent = nullptr);
    ~ContactEdit() override;

    // Rows 0 to 4: LHand, RHand, LFoot, RFoot, Hip.
    PixelSlider* strip(int row) const;
    QLabel* label(int row) const;
    PixelRuler* ruler() const { return m_ruler; }
    QGridLayout* grid() const { return m_grid; }
    static EContactJoint jointOfRow(int row);
    // Whether the play controller announced an open raw recording (read on any thread).
    bool isRawRecordingOpen() const { return m_rawOpen.load(); }
    // A drag's play state waits to be restored when the strip's menu closes.
    bool isRestorePending() const { return m_restorePending; }

    // PlayController::IDelegate (GUI thread)
    void fileOpened(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void fileClosed(int reason, zucore::solver::PlayController* c) override;
    void playRangeChanged(int first, int last) override;
    using zucore::solver::PlayController::IDelegate::playing;
    // PlayController::IPlayingDelegate (the player's thread, or the caller's for seeks)
    void playing(int frame, int total, zucore::solver::PlayController* c) override;
    // ActorsManager::IDelegate
    void currentActorChanged(Actor* now, Actor* old, zucore::solver::ActorsManagerBase* list) override;
    // ActorSolver::ISolvingFactorsListener
    void smoothFilterEnabled(bool on, Actor* actor) override;
    void framesCalculationFinished(int first, int last, Actor* actor) override;
    void contactOptionChanged(int option, bool on, Actor* actor) override;

signals:
    void fileOpened();
    void fileClosed();
    void playingRangeChanged(long begin, long end);
    void playingPositionChanged(long playingPosition);
    void actorChanged(zucore::solver::Actor* pNewCurrentActor);
    void sigEnableSmoothFilter(bool bEnable, zucore::solver::Actor* pActor);
    void sigActorRecalculated(int begin, int end, zucore::solver::Actor* pActor);
    void sigContactPointChanged(
        zucore::solver::ActorSolver::EContactPoint point, bool enable, zucore::solver::Actor* pActor);

public slots:
    void setValue(long value);
    void setPlayPosition(long value);
    void setValue2(long begin, long end);
    void restorePlayingState(long begin, long end);
    void setBound(long minBound, long maxBound);
    void setJointsPixmap();
    void setContactJoints();
    void setJointsGroup();
    void setJointsSmooth();
    void toggleCurrentFrame(zucore::solver::ContactEditor::EContactJoint eCj);
    void resetCurrentFrame(zucore::solver::ContactEditor::EContactJoint eCj);
    void retranslateUi();
    void onFileOpened();
    void onFileClosed();
    void onActorChanged(zucore::solver::Actor* pNewCurrentActor);
    void slotActorRecalculated(int begin, int end, zucore::solver::Actor* pActor);

private:
    struct Row {
        PixelSlider* strip = nullptr;
        QLabel* label = nullptr;
        QVector<bool> frames;  // refilled in place at every refresh
    };

    void buildLayout();
    void connectStrip(int row);
    void editRange(int joint, int mode, long begin, long end);
    void recalculate(long first, long last);
    void showAllRows();
    // Reads frames first..last of every row from the solver again (one pass over that range)
    // and hands the strips their rows and edit marks.
    void refreshFrames(int first, int last);
    // Notes frames first..last of `joint` as edited by the user (or no longer, for a reset).
    void markEdited(int joint, int first, int last, bool edited);
    QVector<bool>& editedRow(int row);
    // The current actor when contacts can be read or edited (a raw recording is open), else null.
    Actor* editableActor() const;
    // The frame shown, when an actor can be edited there; -1 otherwise.
    int editableCurrentFrame(Actor** actor) const;
    bool editorEnabled() const;

    Row m_rows[kRows];
    // The frames the user edited in this session, per actor and row.
    QHash<const Actor*, QVector<QVector<bool>>> m_edited;
    PixelRuler* m_ruler = nullptr;
    QGridLayout* m_grid = nullptr;
    bool m_restorePending = false;
    int m_savedPlayState = -1;
    // Written on the GUI thread, read on the player's thread.
    std::atomic<bool> m_rawOpen{false};
};
