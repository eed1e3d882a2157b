#include "zusdk/toolsmenuentry.h"

#include "zusdk/zuuimanager.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

QString toolsTitle()
{
    return QCoreApplication::translate("QObject", "&Tools");
}

}  // namespace

MenuItem* ToolsMenuEntry::add(ZUUIManager* ui, const QString& text)
{
    if (ui) {
        menu_ = ui->menu(QStringLiteral("Tools"));
        if (!menu_) {
            auto* menu = new QMenu(toolsTitle());
            menu->setObjectName(QStringLiteral("Tools"));
            ownMenu_ = new Menu;
            ownMenu_->setMenu(menu);
            ui->addMenu(QStringLiteral("Tools"), ownMenu_);
            menu_ = ownMenu_;
        }
    }
    item_ = new MenuItem;
    item_->setEnabled(true);
    item_->setVisible(true);
    item_->setText(text);
    if (menu_)
        menu_->addItem(item_);
    return item_;
}

void ToolsMenuEntry::retranslate(const QString& text)
{
    if (item_)
        item_->setText(text);
    if (ownMenu_ && ownMenu_->menu())
        ownMenu_->menu()->setTitle(toolsTitle());
}

void ToolsMenuEntry::setEnabled(bool on)
{
    if (item_)
        item_->setEnabled(on);
}

void ToolsMenuEntry::release()
{
    // A menu owns the items added to it; the menu this entry made goes with it (and with it
    // the items the other tool modules added).
    if (ownMenu_)
        delete ownMenu_;
    else if (!menu_)
        delete item_;
    ownMenu_ = nullptr;
    menu_ = nullptr;
    item_ = nullptr;
}
