#pragma once

#include <QDockWidget>

class DockTitleWidget;

// Dock panel with its own title bar; a floating dock draws a two-pixel frame that
// lights up while the pointer is over the title. Its parent is the main window.
class YTDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    YTDockWidget(const QString& title, const QString& iconPath, QWidget* parent = nullptr);
    YTDockWidget(const QString& title, QWidget* parent = nullptr);
    ~YTDockWidget() override;

    void setTitle(const QString& text);
    void setIcon(const QString& iconPath);
    DockTitleWidget* titleWidget() const { return m_title; }

    void connectDockSignals();

    static QColor frameColour(bool hovered);

public slots:
    void slotCloseButtonClicked();
    void slotFloatButtonClicked();
    void slotTopLevelChanged(bool topLevel);
    void slotDockLocationChanged(Qt::DockWidgetArea area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DockTitleWidget* m_title = nullptr;
    bool m_retabifying = false;
};
