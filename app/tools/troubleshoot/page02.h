#pragma once
// The trouble-shooter's second intro page: the capture modes and their sensors.
#include <QFrame>

class QLabel;

class Page02 : public QFrame
{
    Q_OBJECT
public:
    explicit Page02(QWidget* parent = nullptr);

public Q_SLOTS:
    void onTranslate();

private:
    QLabel* place(const char* name, int x, int y, int w, int h, const QFont& font);
};
