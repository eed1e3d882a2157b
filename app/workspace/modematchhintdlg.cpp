/*
 * Asks the user to reconnect or continue, over a body picture that shows where the sensors sit.
 * ask() gets bone indices from sensorBones() and hands them to askBones(), which makes the
 * matching nodes visible and blocks in exec(). The button slots store answer_ and close the
 * dialog, and askBones() then returns it. The view hides each bone node as it is added, so only
 * the wanted ones appear.
 */
#include "app/workspace/modematchhintdlg.h"

#include "ui_modematchhintdlg.h"

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modeltemplate.h"
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actorsolver.h"

#include <QSet>

ModeMatchHintModelView::ModeMatchHintModelView(QWidget* parent)
    : ModelView(parent)
{
}

void ModeMatchHintModelView::onNodeAdded(QGraphicsItem* node)
{
    auto* base = dynamic_cast<NodeBase*>(node);
    // The class name is checked first because the static_cast below does no check of its own.
    if (base && base->className() == QLatin1String("BoneNode")) {
        auto* bone = static_cast<BoneNode*>(base);
        bone->setLevel(3);
        bone->setVisible(false);
    }
    ModelView::onNodeAdded(node);
}

// Bone index 4 is stored as 5 and matches node ids 5, 205 and 405. Nodes are only ever shown here,
// so those lit by an earlier call stay lit.
void ModeMatchHintModelView::showBones(const QList<int>& boneIndices)
{
    QSet<int> wanted;
    for (int bone : boneIndices)
        wanted.insert(bone + 1);
    for (BoneNode* node : boneNodes()) {
        if (wanted.contains(node->boneId() % 200))
            node->setVisible(true);
    }
}

ModeMatchHintDlg::ModeMatchHintDlg(QWidget* parent)
    : QDialog(parent), ui_(new Ui::ModeMatchHintDlg)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    view_ = new ModeMatchHintModelView(ui_->widgetContainer);
    view_->setGeometry(ui_->widgetContainer->rect());
    QString language;
    if (LanguageManager* languages = shellContext().languageManager)
        language = languages->currentLanguageCode();
    view_->loadTemplate(templatePath(language));
}

ModeMatchHintDlg::~ModeMatchHintDlg()
{
    delete ui_;
}

QString ModeMatchHintDlg::templatePath(const QString& languageCode)
{
    initModelTemplates();
    return languageCode == QLatin1String("zh_cn")
               ? QStringLiteral("://resource/modeltemplate/ModeMatchHintModel_zh_cn.xml")
               : QStringLiteral("://resource/modeltemplate/ModeMatchHintModel.xml");
}

// The list is empty when the actor is no device actor or has no facade or equipment; the dialog
// then opens with no bone added.
QList<int> ModeMatchHintDlg::sensorBones(zucore::solver::Actor* actor)
{
    QList<int> bones;
    auto* deviceActor = dynamic_cast<zucore::DeviceActor*>(actor);
    zucore::EquipmentExt* facade = deviceActor ? deviceActor->equipmentExt() : nullptr;
    zucore::comm::Equipment* equipment = facade ? facade->equipment() : nullptr;
    if (!equipment)
        return bones;
    auto& solver = zucore::solver::ActorSolver::instance();
    for (uint8_t id : equipment->sensorIds())
        bones.append(solver.getBoneIndexBySensorId(id, actor));
    return bones;
}

int ModeMatchHintDlg::ask(zucore::solver::Actor* actor)
{
    return askBones(sensorBones(actor));
}

int ModeMatchHintDlg::askBones(const QList<int>& boneIndices)
{
    // Set before the dialog runs, so closing it without pressing a button counts as continue.
    answer_ = Continue;
    view_->showBones(boneIndices);
    exec();
    return answer_;
}

void ModeMatchHintDlg::on_bthReconnect_clicked()
{
    answer_ = Reconnect;
    close();
}

void ModeMatchHintDlg::on_btnContinue_clicked()
{
    answer_ = Continue;
    close();
}

void ModeMatchHintDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // view_ is null until the constructor has made it. The view sits in no layout, so its size is
    // copied from the container by hand.
    if (view_)
        view_->setGeometry(ui_->widgetContainer->rect());
}
