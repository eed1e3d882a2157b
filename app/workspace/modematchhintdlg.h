#pragma once

#include "app/actorsetup/sensormap/modelview.h"

#include <QDialog>
#include <QList>

namespace zucore {
namespace solver {
class Actor;
}
}  // namespace zucore
namespace Ui {
class ModeMatchHintDlg;
}

// The body picture of the supported wearing modes; bone nodes start hidden at level 3.
class ModeMatchHintModelView : public ModelView
{
public:
    explicit ModeMatchHintModelView(QWidget* parent = nullptr);

    // Shows every bone node whose id modulo 200 is a listed bone index plus one.
    void showBones(const QList<int>& boneIndices);
    void onNodeAdded(QGraphicsItem* node) override;
};

// Shown when a started device's sensors fit no supported combination: lights the bones
// that carry the device's sensors and asks whether to reconnect (0) or continue (1).
class ModeMatchHintDlg : public QDialog
{
    Q_OBJECT
public:
    enum Answer { Reconnect = 0, Continue = 1, NotAsked = 2 };

    explicit ModeMatchHintDlg(QWidget* parent = nullptr);
    ~ModeMatchHintDlg() override;

    // Lights the actor's bones, runs the dialog modally, returns 0 or 1.
    int ask(zucore::solver::Actor* actor);
    // The same for bone indices already looked up.
    int askBones(const QList<int>& boneIndices);
    int answer() const { return answer_; }
    ModeMatchHintModelView* view() const { return view_; }

    // The solver bone of each sensor the actor's device reports, in the device's order
    // (-1 or out of range for a sensor bound to no bone).
    static QList<int> sensorBones(zucore::solver::Actor* actor);
    // The template for a language code.
    static QString templatePath(const QString& languageCode);

private slots:
    void on_bthReconnect_clicked();
    void on_btnContinue_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::ModeMatchHintDlg* ui_;
    ModeMatchHintModelView* view_ = nullptr;
    int answer_ = NotAsked;
};
