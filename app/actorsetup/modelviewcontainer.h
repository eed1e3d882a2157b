#pragma once
// The place of the sensor manager panel in which the current sensor view is shown.
#include <QWidget>

class QVBoxLayout;

class ModelViewContainer : public QWidget
{
public:
    explicit ModelViewContainer(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Takes the shown view out of the layout and puts `view` there (not owned).
    void setView(QWidget* view);
    QWidget* view() const { return view_; }

private:
    QVBoxLayout* layout_;
    QWidget* view_ = nullptr;
};
