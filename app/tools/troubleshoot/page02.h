#pragma once
// The trouble-shooter's second intro page: the capture modes and their sensors.
#include <QFrame>

class Page02 : public QFrame
{
    Q_OBJECT
public:
    explicit Page02(QWidget* parent = nullptr);

public Q_SLOTS:
    void onTranslate();
};
