#pragma once
// A dock's widget around a panel: a grid without margins holding a container that keeps
// mouse presses to itself (a click on a panel's empty part does not drag its dock), with
// the panel in a row of its own. The panel keeps its minimum size: the dock's scroll area
// lets the dock be smaller, so a small window still leaves the 3D view its share.
#include "app/shell/widgets/qwidgetex.h"

#include <QGridLayout>
#include <QHBoxLayout>

template <class Panel> Panel* putInContainer(QWidget* dockWidget)
{
    auto* grid = new QGridLayout(dockWidget);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidgetEx(dockWidget);
    auto* row = new QHBoxLayout(inner);
    auto* panel = new Panel(inner);
    row->addWidget(panel);
    grid->addWidget(inner, 0, 0);
    return panel;
}
