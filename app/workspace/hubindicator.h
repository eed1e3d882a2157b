#pragma once
// The status bar's device indicator: each streaming hub's name, its state and its measured
// rate, a lost hub in the warning colour; hidden while no hub streams.
#include "app/workspace/hubwatch.h"

#include <QLabel>
#include <QPointer>

class HubIndicator : public QLabel
{
    Q_OBJECT
public:
    explicit HubIndicator(HubWatch* watch, QWidget* parent = nullptr);

    // What it shows now (plain text; "" while hidden).
    QString plainText() const;

public slots:
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    QPointer<HubWatch> watch_;
};
