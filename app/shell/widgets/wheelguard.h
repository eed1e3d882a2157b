#pragma once
// The mouse wheel over a scrolled panel scrolls the panel. A combo box, slider or spin box
// inside a scroll area takes the wheel only while it has the keyboard focus (a click or Tab
// gives it); otherwise the wheel passes on to the panel, so scrolling past "Anti-Mag" never
// changes it. Installed once on the application; it lives as long as its parent.
#include <QObject>

class QWidget;

class WheelGuard : public QObject
{
    Q_OBJECT
public:
    explicit WheelGuard(QObject* parent = nullptr);
    ~WheelGuard() override;

    // Whether `w` is a value control inside a scroll area (a widget the guard looks after).
    static bool guards(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
