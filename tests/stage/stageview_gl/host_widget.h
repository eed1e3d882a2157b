#pragma once
#include <QKeyEvent>
#include <QWidget>

// Stands in for the 3D scene widget that hosts the stage.
class HostWidget : public QWidget {
    Q_OBJECT
public:
    int exits = 0;
    int escapeKeys = 0;

public slots:
    void ExitFullScreenState() { ++exits; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape)
            ++escapeKeys;
        QWidget::keyPressEvent(e);
    }
};
