/*
 * Adds the SD-card import to the application: a hidden guide widget, the File menu entry that
 * starts it, and new texts for both when the language changes. shutdown has to run before release,
 * because it takes back the delegate, closes the import and deletes the guide, while release
 * deletes only the module.
 */
#include "app/recording/sdcardmodule.h"

#include <QCoreApplication>

#include "app/recording/guidewidget.h"
#include "app/recording/recordingmodules.h"
#include "zusdk/zuuimanager.h"

namespace {

QString importText()
{
    return QCoreApplication::translate("QObject", "&Import...");
}

}  // namespace

bool SDCardModule::initialize(ZUApplication* app)
{
    app_ = app;
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    guide_ = new GuideWidget(ui ? ui->mainWindow() : nullptr);
    guide_->hide();
    if (Menu* file = ui ? ui->menu(QStringLiteral("File")) : nullptr) {
        item_ = new MenuItem;
        item_->setEnabled(true);
        item_->setText(importText());
        item_->setVisible(true);
        // The handler captures a guarded pointer and not the module, so a trigger after the guide
        // is gone does nothing.
        QPointer<GuideWidget> guide = guide_;
        item_->setTriggeredHandler([guide] {
            if (guide)
                guide->onStartFindSDcard();
        });
        file->addItem(item_);
    }
    if (app)
        app->addDelegate(this);
    return true;
}

void SDCardModule::OnLanguageChanged()
{
    if (item_)
        item_->setText(importText());
    if (guide_)
        guide_->retranslate();
}

void SDCardModule::shutdown()
{
    if (app_)
        app_->removeDelegate(this);
    if (item_)
        item_->setEnabled(false);
    // Null when the guide was already deleted, for instance together with its parent window.
    if (guide_) {
        guide_->closeImport(kCloseWaitMs);
        delete guide_.data();
    }
}

void SDCardModule::release()
{
    delete this;
}

zusdk::IModule* createSDCardModule()
{
    return new SDCardModule;
}
