#pragma once
#include <QToolBar>

// The program's tool bar class; style sheets select it by name.
class QToolBarEx : public QToolBar
{
    Q_OBJECT
public:
    explicit QToolBarEx(const QString& title, QWidget* parent = nullptr)
        : QToolBar(title, parent)
    {
    }
    explicit QToolBarEx(QWidget* parent = nullptr)
        : QToolBar(parent)
    {
    }
};
