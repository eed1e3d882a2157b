#pragma once
// Answers the contact strip's context menu in a test: it opens, closes (the menu hides
// before its entry fires) and fires the chosen entry, without a nested event loop.
#include "app/recording/pixelslider.h"

#include <QAction>
#include <QMenu>

namespace rectest {

class StripMenu
{
public:
    // Entries by their index among the menu's actions (3 is the separator).
    enum Entry {
        None = -1,
        Contact = 0,
        Uncontact = 1,
        Default = 2,
        RecalcSelected = 4,
        RecalcToEnd = 5,
        RecalcAll = 6
    };

    explicit StripMenu(int pick = None)
        : pick(pick)
    {
        previous_ = PixelSlider::setMenuRunner([this](QMenu* menu, const QPoint&) {
            ++opened;
            menu->popup(QPoint(10, 10));
            menu->hide();
            const QList<QAction*> entries = menu->actions();
            if (this->pick >= 0 && this->pick < entries.size())
                entries[this->pick]->trigger();
        });
    }
    ~StripMenu() { PixelSlider::setMenuRunner(previous_); }
    StripMenu(const StripMenu&) = delete;
    StripMenu& operator=(const StripMenu&) = delete;

    int pick = None;
    int opened = 0;

private:
    PixelSlider::MenuRunner previous_;
};

}  // namespace rectest
