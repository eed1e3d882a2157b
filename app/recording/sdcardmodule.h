#pragma once
// The feature module of the SD-card import: File > "&Import..." and the hidden
// GuideWidget that watches removable volumes and starts the import program.
#include <QObject>
#include <QPointer>

#include "app/recording/guidewidget.h"
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

class MenuItem;

class SDCardModule : public QObject, public zusdk::IModule, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    // How long a running import program gets to end after CLOSE at shut-down.
    static constexpr int kCloseWaitMs = 5000;

    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;
    void OnLanguageChanged() override;

    GuideWidget* guideWidget() const { return guide_; }

private:
    ZUApplication* app_ = nullptr;
    MenuItem* item_ = nullptr;
    QPointer<GuideWidget> guide_;
};
