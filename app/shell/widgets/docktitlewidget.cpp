/*
 * Runs a dock's title bar, turning mouse input into float, move and repaint calls on the dock. The
 * dock is looked up by casting parentWidget() at each use, so under another parent those calls are
 * skipped. Double clicks and hover arrive through the widget's filter on itself, while a press
 * stores the position that handleMouseMove() drags from.
 */
#include "app/shell/widgets/docktitlewidget.h"

#include "app/shell/widgets/ytdockwidget.h"
#include "ui_docktitlewidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

DockTitleWidget::DockTitleWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::DockTitleWidget)
{
    ui->setupUi(this);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    installEventFilter(this);
    ui->btn_close->installEventFilter(this);
}

DockTitleWidget::~DockTitleWidget()
{
    delete ui;
}

void DockTitleWidget::setTitle(const QString& text)
{
    ui->lable_text->setText(text);
    if (auto* dock = qobject_cast<YTDockWidget*>(parentWidget()))
        dock->setWindowTitle(text);
}

void DockTitleWidget::setIcon(const QString& path)
{
    if (path.isEmpty()) {
        ui->lable_icon->hide();
        return;
    }
    ui->lable_icon->setText(QStringLiteral("<img src=\"%1\"/>").arg(path));
    ui->lable_icon->show();
}

QPushButton* DockTitleWidget::closeButton() const
{
    return ui->btn_close;
}

QPushButton* DockTitleWidget::floatButton() const
{
    return ui->btn_float;
}

QLabel* DockTitleWidget::iconLabel() const
{
    return ui->lable_icon;
}

QLabel* DockTitleWidget::textLabel() const
{
    return ui->lable_text;
}

void DockTitleWidget::setFloatButtonVisible(bool visible)
{
    ui->btn_float->setVisible(visible);
}

bool DockTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        auto* dock = qobject_cast<YTDockWidget*>(parentWidget());
        if (!dock)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            dock->setFloating(!dock->isFloating());
            // Consuming the event keeps Qt's default double-click handling from treating it as
            // another press.
            return true;
        case QEvent::HoverEnter:
            m_hovered = true;
            dock->update();
            return false;
        case QEvent::HoverLeave:
            m_hovered = false;
            dock->update();
            return false;
        default:
            return false;
        }
    }
    // Moves over the close button are consumed here, before the button handles them.
    if (watched == ui->btn_close && event->type() == QEvent::MouseMove)
        return true;
    return QWidget::eventFilter(watched, event);
}

void DockTitleWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->pos();
    QWidget::mousePressEvent(event);
}

void DockTitleWidget::mouseMoveEvent(QMouseEvent* event)
{
    handleMouseMove(event);
    QWidget::mouseMoveEvent(event);
}

void DockTitleWidget::handleMouseMove(QMouseEvent* event)
{
    auto* dock = qobject_cast<YTDockWidget*>(parentWidget());
    if (!dock)
        return;
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Only a floating dock is moved, and not while the cursor has another shape.
    if (cursor().shape() != Qt::ArrowCursor || !dock->isWindow())
        return;
    // Pressed at (10, 5) and now at (14, 8), the window moves by (4, 3). That puts the pointer
    // back over the press position, so m_pressPos needs no update during the drag.
    dock->move(dock->pos() + (event->pos() - m_pressPos));
}

void DockTitleWidget::paintEvent(QPaintEvent*)
{
    // A QWidget subclass must draw PE_Widget itself for a style sheet background to appear.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
