#pragma once

#include <QWidget>

// Title strip of a fold panel; no behaviour of its own.
class foldwidgettitle : public QWidget
{
    Q_OBJECT
public:
    explicit foldwidgettitle(QWidget* parent = nullptr);
};

// A panel with a title widget and a content widget that folds to its title.
class foldwidget : public QWidget
{
    Q_OBJECT
public:
    explicit foldwidget(QWidget* parent = nullptr);

    // Puts the title above the content; the expanded height is taken from both
    // size hints unless set with setExpandedHeight.
    void setWidgets(QWidget* title, QWidget* content);
    void setExpandedHeight(int height) { m_expandedHeight = height; }
    int expandedHeight() const { return m_expandedHeight; }
    bool isFolded() const { return m_folded; }
    QWidget* titleWidget() const { return m_title; }
    QWidget* contentWidget() const { return m_content; }

signals:
    void sigVisibleChanged(foldwidget* panel, int offset);

public slots:
    void slotFlodButtonClicked();

private:
    QWidget* m_title = nullptr;
    QWidget* m_content = nullptr;
    bool m_folded = false;
    int m_savedMaximumHeight = QWIDGETSIZE_MAX;
    int m_savedMinimumHeight = 0;
    int m_expandedHeight = 0;
};

// Holds fold panels; its inner widget's height follows their folding.
class foldwidgetcontainer : public QWidget
{
    Q_OBJECT
public:
    explicit foldwidgetcontainer(QWidget* parent = nullptr);

    void setInnerWidget(QWidget* inner) { m_inner = inner; }
    QWidget* innerWidget() const { return m_inner; }
    // Connects the panel's fold signal to this container.
    void addPanel(foldwidget* panel);

public slots:
    void slotVisibleChanged(foldwidget* panel, int offset);

private:
    QWidget* m_inner = nullptr;
};
