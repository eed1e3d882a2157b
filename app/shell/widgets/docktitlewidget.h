/*
 * Declares a dock's title bar, whose buttons and labels are handed out as pointers but stay owned
 * by the widget.
 */
#pragma once

#include <QPoint>
#include <QWidget>

class QPushButton;
class QLabel;

namespace Ui {
class DockTitleWidget;
}

// Title bar of a YTDockWidget: icon, title, float and close buttons.
class DockTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DockTitleWidget(QWidget* parent = nullptr);
    ~DockTitleWidget() override;

    void setTitle(const QString& text);
    void setIcon(const QString& path);
    QPushButton* closeButton() const;
    QPushButton* floatButton() const;
    bool isHovered() const { return m_hovered; }
    void setFloatButtonVisible(bool visible);

    QLabel* iconLabel() const;
    QLabel* textLabel() const;
    QPoint pressPosition() const { return m_pressPos; }

protected:
    // Called before the base class sees the move; an override replaces the window dragging.
    virtual void handleMouseMove(QMouseEvent* event);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::DockTitleWidget* ui;
    QPoint m_pressPos;
    // Changes only while the parent is a YTDockWidget, as the filter returns early otherwise.
    bool m_hovered = false;
};
