#include "app/workspace/ytkovacandidatesensormapdlg.h"

#include "app/actorsetup/sensormap/kovacandidate.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

YTKovaCandidateSensorMapDlg::YTKovaCandidateSensorMapDlg(Actor* actor, QWidget* parent)
    : QDialog(parent), actor_(actor)
{
    zucore::solver::ActorsManager::instance().addDelegate(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(700, 500);

    auto* layout = new QVBoxLayout(this);
    map_ = new KovaCandidateSensorMapWiget(actor, this);
    layout->addWidget(map_);
    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ok_ = new QPushButton(tr("   OK   "), this);
    ok_->setAutoDefault(false);
    row->addWidget(ok_);
    layout->addLayout(row);
    connect(ok_, &QPushButton::clicked, this, &YTKovaCandidateSensorMapDlg::onOk);
}

YTKovaCandidateSensorMapDlg::~YTKovaCandidateSensorMapDlg()
{
    zucore::solver::ActorsManager::instance().removeDelegate(this);
}

void YTKovaCandidateSensorMapDlg::actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase*)
{
    if (actor != actor_ || !actor_)
        return;
    actor_ = nullptr;
    map_->setActor(nullptr);
    close();
}

void YTKovaCandidateSensorMapDlg::onOk()
{
    if (actor_)
        map_->apply();
    close();
}
