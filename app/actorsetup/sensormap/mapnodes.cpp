/*
 * Implements the graphics items a body map is made of: coloured bone discs, discs that can be
 * dragged, invisible click areas and text. Nodes report their class by name and take their
 * settings as strings, so code that handles templates can work on them without knowing the
 * concrete type. A bone node's look follows from its ratio, which gives a level, which picks the
 * colour. A drag carries the bone id as text, not the sensor id, and moving a sensor is left to
 * whoever handles the drop.
 */
#include "app/actorsetup/sensormap/mapnodes.h"

#include <QCursor>
#include <QDrag>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace mapnodes_impl {

// The index is the level, and so also the key in levelColors_; the order must stay as it is.
const char* const kLevelNames[4] = {"level0Color", "level1Color", "level2Color", "level3Color"};

int levelOfName(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kLevelNames[i]))
            return i;
    return -1;
}

// "r g b", split at every single space; a part that is missing or no number is 0.
QColor parseColor(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char(' '));
    int rgb[3] = {0, 0, 0};
    // Clamped because QColor accepts components from 0 to 255 only: "300 -5 20" gives 255, 0, 20.
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        rgb[i] = std::clamp(parts[i].toInt(), 0, 255);
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QColor inverted(const QColor& c)
{
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

}  // namespace mapnodes_impl

// ---- NodeBase ----

NodeBase::NodeBase(double x, double y, double width, double height)
    : x_(x)
    , y_(y)
    , width_(width)
    , height_(height)
{
    setPos(x, y);
}

QRectF NodeBase::boundingRect() const
{
    // In item coordinates, so it starts at 0,0; the position already lies in setPos, and adding x_
    // and y_ would shift the node twice.
    return QRectF(0, 0, width_, height_);
}

// Each subclass tests its own name and then asks its base, so a SingleLegacyBoneNode also answers
// to "BoneNode" and "NodeBase".
bool NodeBase::isA(const QString& name) const
{
    return name == QLatin1String("NodeBase");
}

// ---- BoneNode ----

BoneNode::BoneNode(double x, double y, double width, double height, qint16 boneId)
    : NodeBase(x, y, width, height)
    , boneId_(boneId)
{
    // Default colours for levels 0 to 3, in force until setProperty replaces them.
    levelColors_.insert(0, QColor(70, 77, 85));
    levelColors_.insert(1, QColor(255, 0, 0));
    levelColors_.insert(2, QColor(230, 230, 0));
    levelColors_.insert(3, QColor(0, 255, 0));
    setAcceptHoverEvents(true);
    // Nodes start disabled and therefore without a tool tip; see updateToolTip.
    setEnabled(false);
}

QString BoneNode::className() const
{
    return QStringLiteral("BoneNode");
}

bool BoneNode::isA(const QString& name) const
{
    return name == QLatin1String("BoneNode") || NodeBase::isA(name);
}

QStringList BoneNode::propertyNames() const
{
    QStringList names{QStringLiteral("id")};
    for (const char* n : mapnodes_impl::kLevelNames)
        names << QLatin1String(n);
    return names;
}

void BoneNode::setProperty(const QString& name, const QString& value)
{
    if (name == QLatin1String("id")) {
        boneId_ = static_cast<qint16>(value.toInt());
        return;
    }
    const int level = mapnodes_impl::levelOfName(name);
    // A name that is neither "id" nor a level colour is ignored.
    if (level >= 0)
        levelColors_[level] = mapnodes_impl::parseColor(value);
}

QString BoneNode::property(const QString& name) const
{
    if (name == QLatin1String("id"))
        return QString::number(boneId_);
    const int level = mapnodes_impl::levelOfName(name);
    if (level < 0)
        return QString();
    const QColor c = levelColors_.value(level);
    // The same "r g b" form that parseColor reads, so a colour survives being read out and set
    // again.
    return QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The upper bounds belong to the lower level: 5 gives 0, 70 gives 1, 90 gives 2 and 90.5 gives 3.
int BoneNode::levelOf(double ratio)
{
    if (ratio <= 5)
        return 0;
    if (ratio <= 70)
        return 1;
    if (ratio <= 90)
        return 2;
    return 3;
}

QColor BoneNode::currentColor() const
{
    return levelColors_.value(levelOf(ratio_));
}

void BoneNode::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QColor c = currentColor();
    painter->setPen(c);
    painter->setBrush(QBrush(c, Qt::SolidPattern));
    painter->drawEllipse(boundingRect());
}

// Leaves ratio and colour alone; a caller that wants the disc to reflect the new sensor also sets
// the level or ratio.
void BoneNode::setSensorId(int id)
{
    sensorId_ = id;
    updateToolTip();
    update();
}

void BoneNode::setRatio(float ratio)
{
    // The map is refreshed whether or not anything arrived: an unchanged ratio costs no
    // repaint.
    if (ratio_ == double(ratio))
        return;
    ratio_ = ratio;
    updateToolTip();
    update();
}

void BoneNode::setLevel(int level)
{
    // Each ratio lies within the levelOf band of its index: 80 is above 70 and at most 90, so it
    // comes back as level 2.
    static const double kRatios[4] = {0, 10, 80, 100};
    // Level 0 is ignored like any other value out of range; setRatio(0) is the way to reach it.
    if (level < 1 || level > 3)
        return;
    ratio_ = kRatios[level];
    updateToolTip();
    update();
}

void BoneNode::updateToolTip()
{
    // Enabling a node does not build its tip by itself; that happens at the next change of sensor,
    // level or ratio.
    if (!isEnabled()) {
        setToolTip(QString());
        return;
    }
    const QString tip = name_ + QLatin1Char('\n') + QObject::tr("Ratio:") + QLatin1Char(' ') + QString::number(ratio_);
    setToolTip(tip);
    // A tip already on screen does not follow setToolTip, so it is shown again while the mouse is
    // over the node.
    if (hovered_)
        QToolTip::showText(QCursor::pos(), tip);
}

void BoneNode::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    hovered_ = true;
    NodeBase::hoverEnterEvent(event);
}

void BoneNode::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    hovered_ = false;
    NodeBase::hoverLeaveEvent(event);
}

// ---- DraggableBoneNode ----

DraggableBoneNode::DraggableBoneNode(double x, double y, double width, double height, qint16 boneId)
    : BoneNode(x, y, width, height, boneId)
{
    // Without this Qt would not deliver drag and drop events to the item.
    setAcceptDrops(true);
}

QString DraggableBoneNode::className() const
{
    return QStringLiteral("DraggableBoneNode");
}

bool DraggableBoneNode::isA(const QString& name) const
{
    return name == QLatin1String("DraggableBoneNode") || BoneNode::isA(name);
}

QPixmap DraggableBoneNode::dragPixmap()
{
    const QSize size{int(width_), int(height_)};
    // A node under one pixel wide or high has nothing to paint on, so the drag gets a null pixmap.
    if (size.isEmpty())
        return QPixmap();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is read for scaling.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paintDragImage(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // Drawn somewhat larger than the node's own scale: at scale 0.3 the factor is 0.5, and an 80
    // pixel wide node gives a 40 pixel image.
    const double factor = scale() + 0.2;
    return pixmap.scaled(int(size.width() * factor), int(size.height() * factor), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
}

QMimeData* DraggableBoneNode::dragMimeData() const
{
    auto* mime = new QMimeData;
    mime->setText(QString::number(boneId_));
    return mime;
}

QPoint DraggableBoneNode::dragHotSpot(const QPointF& pressPos) const
{
    // Must be the same factor as in dragPixmap, or the image would jump away from the cursor. With
    // factor 0.5, a press at 18,38 gives the hot spot 10,20.
    const double factor = scale() + 0.2;
    return QPoint(int((pressPos.x() + 2) * factor), int((pressPos.y() + 2) * factor));
}

void DraggableBoneNode::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepting the press makes this item the mouse grabber; otherwise the moves that start a drag
    // would not arrive.
    event->accept();
}

void DraggableBoneNode::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Subclasses decide through canStartDrag; a QDrag also needs a widget as its source.
    if (!canStartDrag() || !event->widget())
        return;
    // No delete is needed: Qt disposes of the drag after exec, and the drag owns its mime data.
    QDrag* drag = new QDrag(event->widget());
    drag->setPixmap(dragPixmap());
    drag->setMimeData(dragMimeData());
    // Uses the point where the button went down, not the current one, as the mouse has already
    // moved.
    drag->setHotSpot(dragHotSpot(event->buttonDownPos(Qt::LeftButton)));
    // Blocks until the drag ends. The result is not used, since the drop side changes the nodes.
    drag->exec(Qt::MoveAction);
}

void DraggableBoneNode::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(true);
}

// Entering changes nothing on the node, so there is nothing to undo here.
void DraggableBoneNode::dragLeaveEvent(QGraphicsSceneDragDropEvent*)
{
}

QString DraggableBoneNode::sensorText() const
{
    // At least two upper-case hex digits: 10 gives "0A" and 0 gives "00".
    return QString::asprintf("%.2X", static_cast<unsigned>(sensorId_));
}

void DraggableBoneNode::paintSensorDragImage(QPainter* painter, const QRectF& rect)
{
    QColor c = currentColor();
    // Half transparent, so the map stays visible beneath the dragged image.
    c.setAlpha(150);
    painter->setPen(c);
    painter->setBrush(QBrush(c, Qt::SolidPattern));
    // The margin keeps the outline from being cut off at the pixmap's edge.
    const QRectF inner = rect.adjusted(2, 2, -2, -2);
    painter->drawEllipse(inner);
    // inverted() builds a colour without alpha, so the text stays opaque on the translucent disc.
    painter->setPen(mapnodes_impl::inverted(currentColor()));
    QFont font;
    font.setPointSize(25);
    painter->setFont(font);
    painter->drawText(inner, Qt::AlignCenter, sensorText());
}

// ---- SingleLegacyBoneNode ----

SingleLegacyBoneNode::SingleLegacyBoneNode(double x, double y, double width, double height, qint16 boneId)
    : DraggableBoneNode(x, y, width, height, boneId)
{
}

QString SingleLegacyBoneNode::className() const
{
    return QStringLiteral("SingleLegacyBoneNode");
}

bool SingleLegacyBoneNode::isA(const QString& name) const
{
    return name == QLatin1String("SingleLegacyBoneNode") || DraggableBoneNode::isA(name);
}

void SingleLegacyBoneNode::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    BoneNode::paint(painter, option, widget);
    // Drawn after the disc so that it lies on top; an empty node shows "00" here.
    painter->setPen(mapnodes_impl::inverted(currentColor()));
    QFont font;
    font.setPixelSize(35);
    painter->setFont(font);
    painter->drawText(boundingRect(), Qt::AlignCenter, sensorText());
}

void SingleLegacyBoneNode::paintDragImage(QPainter* painter, const QRectF& rect)
{
    paintSensorDragImage(painter, rect);
}

// ---- CommandNode ----

CommandNode::CommandNode(double x, double y, double width, double height)
    : NodeBase(x, y, width, height)
    , signal_(new CommandSignal)
{
    // Qt then skips painting, yet the item still receives mouse presses within its bounding
    // rectangle.
    setFlag(QGraphicsItem::ItemHasNoContents);
}

CommandNode::~CommandNode()
{
    // The node owns its signal object, so connections to it end with the node.
    delete signal_;
}

QString CommandNode::className() const
{
    return QStringLiteral("CommandNode");
}

bool CommandNode::isA(const QString& name) const
{
    return name == QLatin1String("CommandNode") || NodeBase::isA(name);
}

QStringList CommandNode::propertyNames() const
{
    return {QStringLiteral("tag")};
}

// The name is not looked at: whatever is set becomes the tag, the node's single property.
void CommandNode::setProperty(const QString&, const QString& value)
{
    tag_ = value;
}

QString CommandNode::property(const QString&) const
{
    return tag_;
}

void CommandNode::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

void CommandNode::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The left button alone triggers the command; other buttons get the base handling.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit signal_->onCommand(tag_);
        return;
    }
    NodeBase::mousePressEvent(event);
}

// ---- TextNode ----

TextNode::TextNode(double x, double y, double width, double height)
    : NodeBase(x, y, width, height)
{
}

QString TextNode::className() const
{
    return QStringLiteral("TextNode");
}

bool TextNode::isA(const QString& name) const
{
    return name == QLatin1String("TextNode") || NodeBase::isA(name);
}

QStringList TextNode::propertyNames() const
{
    return {QStringLiteral("text"), QStringLiteral("font"), QStringLiteral("tag")};
}

void TextNode::setProperty(const QString& name, const QString& value)
{
    if (name == QLatin1String("text")) {
        text_ = value;
        update();
    } else if (name == QLatin1String("font")) {
        // Expects the comma-separated description that QFont::toString produces, which is also
        // what property() returns.
        font_.fromString(value);
    } else if (name == QLatin1String("tag")) {
        tag_ = value;
    }
}

QString TextNode::property(const QString& name) const
{
    if (name == QLatin1String("text"))
        return text_;
    if (name == QLatin1String("font"))
        return font_.toString();
    if (name == QLatin1String("tag"))
        return tag_;
    return QString();
}

void TextNode::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setFont(font_);
    // This overload starts at the top left and wraps at word boundaries to the node's width.
    painter->drawText(boundingRect(), text_);
}
