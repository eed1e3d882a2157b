#pragma once
// The export feature module: the export dialog and its "E&xport..." item in the "File" menu.
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

class FileExportDlg;
class MenuItem;

class FileExportModule : public zusdk::IModule, public ZUApplication::IDelegate
{
public:
    bool initialize(ZUApplication* app) override;
    // A running export is cancelled and the main window given back.
    void shutdown() override;
    void release() override;
    void OnLanguageChanged() override;

    FileExportDlg* dialog() const { return dialog_; }
    MenuItem* menuItem() const { return item_; }

private:
    ZUApplication* app_ = nullptr;
    FileExportDlg* dialog_ = nullptr;
    MenuItem* item_ = nullptr;
    bool inMenu_ = false;
};

// The module table's factory.
zusdk::IModule* createFileExportModule();
