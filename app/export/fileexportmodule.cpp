/*
 * Ties the export dialog to the application: initialize builds the dialog and a menu item that
 * opens it, and registers for language changes so that the item's text is translated anew.
 * shutdown ends a running export while the dialog still exists. release comes last, because it
 * deletes the module itself.
 */
#include "app/export/fileexportmodule.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/export/exportscratch.h"
#include "app/export/fileexportdlg.h"
#include "zusdk/zuuimanager.h"

namespace {
QString exportText()
{
    return QCoreApplication::translate("QObject", "E&xport...");
}
}  // namespace

bool FileExportModule::initialize(ZUApplication* app)
{
    app_ = app;
    // What a run cut short by the end of the program left.
    exportscratch::sweep();
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    Menu* file = ui ? ui->menu(QStringLiteral("File")) : nullptr;
    dialog_ = new FileExportDlg(app, ui ? ui->mainWindow() : nullptr);
    if (app)
        app->addDelegate(this);
    item_ = new MenuItem;
    item_->setText(exportText());
    // The item can outlive the dialog, since release leaves it in the menu, so the handler holds a
    // QPointer, which turns null once the dialog is deleted.
    QPointer<FileExportDlg> dialog = dialog_;
    item_->setTriggeredHandler([dialog] {
        if (dialog)
            dialog->tryOpen();
    });
    if (file) {
        file->addItem(item_);
        inMenu_ = true;
    }
    return true;
}

void FileExportModule::shutdown()
{
    if (dialog_)
        dialog_->ReleaseExport();
}

void FileExportModule::release()
{
    if (app_)
        app_->removeDelegate(this);
    delete dialog_;
    dialog_ = nullptr;
    // An item in a menu belongs to the menu from then on.
    if (inMenu_)
        item_->setVisible(false);
    else
        delete item_;
    item_ = nullptr;
    delete this;
}

void FileExportModule::OnLanguageChanged()
{
    if (item_)
        item_->setText(exportText());
}

zusdk::IModule* createFileExportModule()
{
    return new FileExportModule;
}
