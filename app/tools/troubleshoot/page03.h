#pragma once
// The trouble-shooter's third intro page: connecting the hub over USB.
#include <QFrame>

class Page03 : public QFrame
{
    Q_OBJECT
public:
    explicit Page03(QWidget* parent = nullptr);

public Q_SLOTS:
    void onTranslate();
};
