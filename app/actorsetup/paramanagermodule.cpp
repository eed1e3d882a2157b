/*
 * Builds six actor panels, each in a scroll area inside its own dock, and joins the docks into one
 * tab group. Titles are not set on creation: makeDock() stores a closure per dock, and
 * OnLanguageChanged() runs them at the end of initialize() and again at each change of language.
 * shutdown() stores the actors' values while the panels still exist; release() then takes
 * everything down, the module included.
 */
#include "app/actorsetup/paramanagermodule.h"

#include "app/actorsetup/actorparamswidget.h"
#include "app/actorsetup/actorsetupmodules.h"
#include "app/actorsetup/rolemanagerwidget.h"
#include "app/actorsetup/ytactoralignmentwidget.h"
#include "app/actorsetup/ytkalmancontactwidget.h"
#include "app/actorsetup/ytkalmanparameterswidget.h"
#include "app/actorsetup/ytparameterswidget.h"
#include "app/actorsetup/ytsmoothfactorwidget.h"
#include "zusdk/zuuimanager.h"

#include <QFrame>
#include <QObject>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <initializer_list>

DockPanel* ParaManagerModule::makeDock(const char* name, QWidget* widget, const char* title)
{
    auto* dock = new DockPanel(QString::fromLatin1(name));
    // Squeezed by the window's other docks, a panel scrolls instead of drawing its rows over
    // each other.
    auto* area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(name) + QStringLiteral("Scroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(widget);
    dock->setWidget(area);
    dock->setTitle(QString());
    // The closure keeps the bare title pointer, so the title must outlive the module's docks;
    // string literals do. It is marked for translation at the call and looked up here each time.
    titleSetters_ << [dock, title] { dock->setTitle(QObject::tr(title)); };
    return dock;
}

bool ParaManagerModule::initialize(ZUApplication* app)
{
    app_ = app;
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    alignment_ = new YTActorAlignmentWidget(nullptr);
    alignmentDock_ = makeDock("RoleAlignmentPanel", alignment_, QT_TRANSLATE_NOOP("QObject", "Model Alignment"));
    parameters_ = new YTParametersPanel(nullptr);
    parametersDock_ = makeDock("ParametersPanel", parameters_, QT_TRANSLATE_NOOP("QObject", "Parameters"));
    bodySizes_ = new RoleManagerWidget(nullptr);
    bodySizesDock_ = makeDock("RoleMangaerPanel", bodySizes_, QT_TRANSLATE_NOOP("QObject", "Body Size Manager"));
    smoothing_ = new YTSmoothFactorPanel(nullptr);
    smoothingDock_ = makeDock("SmoothFactorPanel", smoothing_, QT_TRANSLATE_NOOP("QObject", "Smooth Factor"));
    if (ui) {
        ui->addDockPanel(alignmentDock_, Qt::BottomDockWidgetArea);
        // Beside the working directory; without it the group stands alone at the bottom.
        if (DockPanel* work = ui->dockPanel(QStringLiteral("WorkDirectoryPanel")))
            ui->splitDockWidget(work, alignmentDock_, 1);
    }
    // Each dock is tabbed with the one before it, so the order of these calls chains them into a
    // single group.
    alignmentDock_->tabifyWith(parametersDock_);
    parametersDock_->tabifyWith(bodySizesDock_);
    bodySizesDock_->tabifyWith(smoothingDock_);
    kalmanContact_ = new YTKalmanContactPanel(nullptr);
    kalmanContactDock_ = makeDock("KalmanContactPanel", kalmanContact_, QT_TRANSLATE_NOOP("QObject", "Kalman Contact"));
    kalmanParameters_ = new YTKalmanParametersPanel(nullptr);
    kalmanParametersDock_ =
        makeDock("KalmanParametersPanel", kalmanParameters_, QT_TRANSLATE_NOOP("QObject", "KalmanParameters"));
    smoothingDock_->tabifyWith(kalmanContactDock_);
    kalmanContactDock_->tabifyWith(kalmanParametersDock_);
    // Must follow the last makeDock(), or the docks made after it would stay without a title.
    OnLanguageChanged();
    if (app)
        app->addDelegate(this);
    return true;
}

QList<DockPanel*> ParaManagerModule::docks() const
{
    return {alignmentDock_, parametersDock_, bodySizesDock_, smoothingDock_, kalmanContactDock_, kalmanParametersDock_};
}

void ParaManagerModule::shutdown()
{
    // The values the user applied reach each actor's parameter file now: the actors of
    // connected hubs are removed only after the modules are gone, too late for the panels.
    for (QWidget* panel :
        std::initializer_list<QWidget*>{alignment_, parameters_, smoothing_, kalmanContact_, kalmanParameters_}) {
        if (!panel)
            continue;
        // findChildren() returns descendants only, so a panel that is itself an ActorParamsWidget
        // needs this cast of its own.
        if (auto* own = qobject_cast<ActorParamsWidget*>(panel))
            own->saveAll();
        for (ActorParamsWidget* inner : panel->findChildren<ActorParamsWidget*>())
            inner->saveAll();
    }
    // Called directly because a zero timer posted by a failed save would need a running event
    // loop.
    ActorParamsWidget::tellUnkeptChanges();
}

void ParaManagerModule::release()
{
    if (app_)
        app_->removeDelegate(this);
    // The closures hold bare dock pointers and go before the docks do.
    titleSetters_.clear();
    // Each panel goes before its dock. The scroll area owns the panel, so deleting the dock first
    // would take the panel along and the second delete would hit freed memory.
    delete alignment_;
    alignment_ = nullptr;
    delete alignmentDock_;
    alignmentDock_ = nullptr;
    delete kalmanContact_;
    kalmanContact_ = nullptr;
    delete kalmanContactDock_;
    kalmanContactDock_ = nullptr;
    delete kalmanParameters_;
    kalmanParameters_ = nullptr;
    delete kalmanParametersDock_;
    kalmanParametersDock_ = nullptr;
    delete parameters_;
    parameters_ = nullptr;
    delete parametersDock_;
    parametersDock_ = nullptr;
    delete bodySizes_;
    bodySizes_ = nullptr;
    delete bodySizesDock_;
    bodySizesDock_ = nullptr;
    delete smoothing_;
    smoothing_ = nullptr;
    delete smoothingDock_;
    smoothingDock_ = nullptr;
    // Matches the new in createParaManagerModule(); nothing may touch the module after this call.
    delete this;
}

void ParaManagerModule::OnLanguageChanged()
{
    for (const auto& setTitle : titleSetters_)
        setTitle();
}

zusdk::IModule* createParaManagerModule()
{
    return new ParaManagerModule;
}
