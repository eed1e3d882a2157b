#pragma once
// The trouble-shooter's third intro page: connecting the hub over USB.
#include <QFrame>

class QLabel;

class Page03 : public QFrame
{
    Q_OBJECT
public:
    explicit Page03(QWidget* parent = nullptr);

public Q_SLOTS:
    void onTranslate();

private:
    QLabel* place(const char* name, int x, int y, int w, int h, const QFont& font);
};
