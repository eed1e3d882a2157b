/*
 * Builds a dock around a DockTitleWidget and connects the two. The title's buttons call the dock's
 * close and float slots, and the dock's own signals come back to update the title's float button
 * and to put a moved dock back into its tab group. m_title is created first in the constructor
 * because the later steps and the slots use it without a check.
 */
#include "app/shell/widgets/ytdockwidget.h"

#include "app/shell/widgets/docktitlewidget.h"

#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

YTDockWidget::YTDockWidget(const QString& title, const QString& iconPath, QWidget* parent)
    : QDockWidget(title, parent, Qt::WindowFlags())
{
    m_title = new DockTitleWidget(this);
    m_title->setTitle(title);
    m_title->setIcon(iconPath);
    setTitleBarWidget(m_title);
    setWindowTitle(title);
    connectDockSignals();
    setMouseTracking(true);
    installEventFilter(this);
    connect(m_title->closeButton(), &QPushButton::clicked, this, &YTDockWidget::slotCloseButtonClicked);
    connect(m_title->floatButton(), &QPushButton::clicked, this, &YTDockWidget::slotFloatButtonClicked);
}

YTDockWidget::YTDockWidget(const QString& title, QWidget* parent)
    : YTDockWidget(title, QString(), parent)
{
}

YTDockWidget::~YTDockWidget()
{
    // Nothing hears the dock's own signals while it is torn down. Its destroyed() stays
    // connected: the style sheet forgets the widget through it.
    disconnect(this, &QDockWidget::topLevelChanged, nullptr, nullptr);
    disconnect(this, &QDockWidget::dockLocationChanged, nullptr, nullptr);
    disconnect(this, &QDockWidget::visibilityChanged, nullptr, nullptr);
    disconnect(this, &QDockWidget::featuresChanged, nullptr, nullptr);
    disconnect(this, &QDockWidget::allowedAreasChanged, nullptr, nullptr);
    // Detached before it is deleted, so the dock keeps no pointer to it. Deleting it here also
    // takes it off the dock's child list, so it is not deleted a second time.
    setTitleBarWidget(nullptr);
    delete m_title;
}

void YTDockWidget::setTitle(const QString& text)
{
    m_title->setTitle(text);
    setWindowTitle(text);
}

void YTDockWidget::setIcon(const QString& iconPath)
{
    m_title->setIcon(iconPath);
    setWindowIcon(QIcon(iconPath));
}

// Qt::UniqueConnection makes repeated calls harmless: a slot already connected is not connected
// twice.
void YTDockWidget::connectDockSignals()
{
    connect(this, &QDockWidget::topLevelChanged, this, &YTDockWidget::slotTopLevelChanged, Qt::UniqueConnection);
    connect(this, &QDockWidget::dockLocationChanged, this, &YTDockWidget::slotDockLocationChanged,
            Qt::UniqueConnection);
}

QColor YTDockWidget::frameColour(bool hovered)
{
    return hovered ? QColor(49, 120, 200) : QColor(80, 87, 97);
}

void YTDockWidget::slotCloseButtonClicked()
{
    // Closing only hides the dock unless Qt::WA_DeleteOnClose is set on it.
    close();
}

void YTDockWidget::slotFloatButtonClicked()
{
    // This only ever floats the dock. The topLevelChanged signal that follows hides the button,
    // and docking shows it again.
    setFloating(true);
}

void YTDockWidget::slotTopLevelChanged(bool topLevel)
{
    m_title->setFloatButtonVisible(!topLevel);
}

void YTDockWidget::slotDockLocationChanged(Qt::DockWidgetArea)
{
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    // tabifyDockWidget() can emit dockLocationChanged again, and the flag stops that from
    // recursing. A dock whose parent is not a main window has no tab group to join.
    if (!window || m_retabifying)
        return;
    const QList<QDockWidget*> group = window->tabifiedDockWidgets(this);
    if (group.isEmpty())
        return;
    m_retabifying = true;
    window->tabifyDockWidget(group.first(), this);
    m_retabifying = false;
}

bool YTDockWidget::eventFilter(QObject* watched, QEvent* event)
{
    return QDockWidget::eventFilter(watched, event);
}

void YTDockWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    if (!isFloating())
        return;
    p.setPen(QPen(frameColour(m_title->isHovered()), 1));
    p.setBrush(Qt::NoBrush);
    // A one pixel outline is drawn one pixel beyond the rectangle's right and bottom edges, hence
    // the - 2. In a width of 100 this one covers columns 0 and 99, the next covers 1 and 98.
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
    p.drawRect(QRect(QPoint(1, 1), QPoint(width() - 3, height() - 3)));
}
