#pragma once
// A module's item in the shared "Tools" menu: the first module to add one makes the menu
// (and frees it, with every item in it, at its release).
#include <QString>

class Menu;
class MenuItem;
class ZUUIManager;

class ToolsMenuEntry
{
public:
    // Adds an enabled, visible item; without a UI manager the item stands alone.
    MenuItem* add(ZUUIManager* ui, const QString& text);
    // The item's text, and the menu's title when this entry made the menu.
    void retranslate(const QString& text);
    void setEnabled(bool on);
    MenuItem* item() const { return item_; }
    void release();

private:
    Menu* menu_ = nullptr;
    Menu* ownMenu_ = nullptr;
    MenuItem* item_ = nullptr;
};
