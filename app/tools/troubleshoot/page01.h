#pragma once
// The trouble-shooter's first intro page: putting on the gloves and straps.
#include <QFrame>

class Page01 : public QFrame
{
    Q_OBJECT
public:
    explicit Page01(QWidget* parent = nullptr);

public Q_SLOTS:
    void onTranslate();
};
