#pragma once

#include <QString>
#include <QWidget>

// A built-in page of the settings dialog. Each page reads its values and fills its widgets
// in its constructor.
class SettingsPageTemplate : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Validates, stores and applies the page's values. False: the page refused (it has told
    // the user already) and the dialog stays open.
    virtual bool save() = 0;
    // Shows the page's current values in its widgets.
    virtual void refresh() = 0;
    // The page's entry in the section list.
    virtual QString title() const = 0;
};
