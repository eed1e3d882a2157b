/*
 * Holds one exchangeable view in a vertical layout; a replaced view is only taken out of the
 * layout, neither hidden nor deleted.
 */
#include "app/actorsetup/modelviewcontainer.h"

#include <QVBoxLayout>

ModelViewContainer::ModelViewContainer(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
{}

QSize ModelViewContainer::sizeHint() const
{
    return QSize(300, 300);
}

void ModelViewContainer::setView(QWidget* view)
{
    if (view_)
        layout_->removeWidget(view_);
    view_ = view;
    if (view_)
        layout_->addWidget(view_);
}
