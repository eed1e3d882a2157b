/*
 * Shows a background picture fitted into the widget and keeps the scene's nodes aligned with it.
 * Loading a template deletes the old nodes, then creates the new ones, gives them their properties
 * and enters them in lookup maps by tag or bone id. Scene point (0, 0) is the picture's top left
 * corner, so a node sits at its template position times scale_, which is worked out again on each
 * resize and after each load. A drop is resolved to two bone nodes and passed on as a signal.
 */
#include "app/actorsetup/sensormap/modelview.h"

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modeltemplate.h"

#include <QDropEvent>
#include <QFile>
#include <QGraphicsScene>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>

// ---- ModelViewBase ----

ModelViewBase::ModelViewBase(QWidget* parent)
    : QGraphicsView(parent)
    , scene_(new QGraphicsScene(this))
{
    setScene(scene_);
    setCacheMode(QGraphicsView::CacheBackground);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setFrameShape(QFrame::NoFrame);
    // The scene rectangle is made exactly as large as the widget, so alignment and scroll bars
    // must not shift it or take space from it.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ModelViewBase::~ModelViewBase() = default;

QSize ModelViewBase::pictureSize() const
{
    return picture_ ? picture_->size() : QSize();
}

void ModelViewBase::setBackground(const QString& path)
{
    // The old picture goes first, so a path that fails to load leaves the view without one.
    picture_.reset();
    backgroundPath_ = path;
    QPixmap pixmap(path);
    // A file that does not decode counts as no picture: its 0 x 0 size cannot be fitted.
    if (!pixmap.isNull() && pixmap.width() > 0 && pixmap.height() > 0)
        picture_.reset(new QPixmap(pixmap));
    fitBackground();
}

void ModelViewBase::fitBackground()
{
    const QRectF widget = rect();
    const double W = widget.width();
    const double H = widget.height();
    // Without a picture or a visible area no scale can be derived; scale_ and the items keep their
    // last values.
    if (!picture_ || W <= 0 || H <= 0) {
        pictureRect_ = QRectF();
        scaledPicture_ = QPixmap();
        scene_->setSceneRect(widget);
        resetCachedContent();
        return;
    }
    const double w = picture_->width();
    const double h = picture_->height();
    double s;
    // The tighter dimension sets the scale and the other one gets equal margins. An 800 x 400
    // widget with a 200 x 200 picture compares 2 > 1, so the height decides: s is 2 and the
    // picture rectangle is 400 x 400 with its left edge at 200.
    if (W / H > w / h) {
        s = H / h;
        pictureRect_ = QRectF((W - w * s) / 2, 0, w * s, H);
    } else {
        s = W / w;
        pictureRect_ = QRectF(0, (H - h * s) / 2, W, h * s);
    }
    rescaleItems(s);
    scale_ = s;
    // Starting the scene at the negated margin puts scene point (0, 0) on the picture's corner.
    // With a left margin of 200 the scene starts at -200, so nodes need no offset of their own.
    scene_->setSceneRect(-pictureRect_.left(), -pictureRect_.top(), W, H);
    // The conversion cuts fractions, so a side below one pixel becomes 0 and the scaled picture
    // stays null, which drawBackground skips.
    const int pw = int(pictureRect_.width());
    const int ph = int(pictureRect_.height());
    scaledPicture_ = (pw > 0 && ph > 0)
                         ? picture_->scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         : QPixmap();
    // The view caches its background; without this it could go on showing the picture at the old
    // size.
    resetCachedContent();
}

void ModelViewBase::rescaleItems(double scale)
{
    for (QGraphicsItem* item : scene_->items()) {
        item->setScale(scale);
        // Positions are derived from the template values each time, not from the current position,
        // so repeated resizes add up no rounding error. Items of other types are only scaled.
        if (const auto* node = dynamic_cast<NodeBase*>(item))
            item->setPos(node->templateX() * scale, node->templateY() * scale);
    }
}

void ModelViewBase::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fitBackground();
}

void ModelViewBase::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawBackground(painter, rect);
    if (picture_ && !scaledPicture_.isNull())
        painter->drawPixmap(QPointF(0, 0), scaledPicture_);
}

// ---- ModelView ----

ModelView::ModelView(QWidget* parent)
    : ModelViewBase(parent)
{
    initModelTemplates();
}

ModelView::~ModelView()
{
    // The scene deletes the nodes; the maps must not outlive them as dangling entries.
    textNodes_.clear();
    commandNodes_.clear();
    boneNodes_.clear();
    boneNodeList_.clear();
}

void ModelView::removeNodes()
{
    // The loop runs over a copy because nodes_ shrinks inside it.
    const QList<QGraphicsItem*> nodes = nodes_;
    for (QGraphicsItem* node : nodes) {
        // This must come before the delete, since it reads the node's tag or bone id to find the
        // map entry.
        onNodeRemoved(node);
        nodes_.removeOne(node);
        scene_->removeItem(node);
        delete node;
    }
}

void ModelView::loadTemplate(const QString& path)
{
    // The old nodes go before the file is read, so an unreadable template leaves a view with no
    // nodes but with its earlier picture.
    removeNodes();
    const ModelTemplate t = readModelTemplate(path);
    if (!t.picturePath.isEmpty() && QFile::exists(t.picturePath))
        setBackground(t.picturePath);
    for (const ModelTemplateNode& element : t.nodes) {
        QGraphicsItem* item = makeNodeItem(element.className, element.rect);
        if (!item)
            continue;
        if (auto* node = dynamic_cast<NodeBase*>(item)) {
            // Properties are set before onNodeAdded, which reads the map keys from the finished
            // node.
            for (const auto& p : element.properties)
                node->setProperty(p.first, p.second);
        }
        // When there is no picture, the closing fitBackground returns early and this placement is
        // the one that stays.
        item->setScale(scale_);
        item->setPos(element.rect.x() * scale_, element.rect.y() * scale_);
        scene_->addItem(item);
        nodes_.append(item);
        onNodeAdded(item);
    }
    fitBackground();
}

QGraphicsItem* ModelView::makeNodeItem(const QString& className, const QRectF& r)
{
    if (className == QLatin1String("CommandNode"))
        return new CommandNode(r.x(), r.y(), r.width(), r.height());
    if (className == QLatin1String("TextNode"))
        return new TextNode(r.x(), r.y(), r.width(), r.height());
    if (className == QLatin1String("BoneNode"))
        return new BoneNode(r.x(), r.y(), r.width(), r.height(), 0);
    if (className == QLatin1String("SingleLegacyBoneNode"))
        return new SingleLegacyBoneNode(r.x(), r.y(), r.width(), r.height(), 0);
    // An unknown class gives null and loadTemplate leaves that element out.
    return nullptr;
}

void ModelView::onNodeAdded(QGraphicsItem* item)
{
    auto* node = dynamic_cast<NodeBase*>(item);
    if (!node)
        return;
    if (node->isA(QStringLiteral("CommandNode"))) {
        // A repeated key replaces the earlier map entry; the earlier node stays in the scene and
        // in nodes_ but can no longer be looked up.
        if (auto* c = dynamic_cast<CommandNode*>(node))
            commandNodes_.insert(c->tag(), c);
    } else if (node->isA(QStringLiteral("TextNode"))) {
        if (auto* t = dynamic_cast<TextNode*>(node))
            textNodes_.insert(t->tag(), t);
    } else if (node->isA(QStringLiteral("BoneNode"))) {
        if (auto* b = dynamic_cast<BoneNode*>(node))
            boneNodes_.insert(b->boneId(), b);
    }
}

void ModelView::onNodeRemoved(QGraphicsItem* item)
{
    auto* node = dynamic_cast<NodeBase*>(item);
    if (!node)
        return;
    // Only the entry that still points at this node goes: a later node with the same
    // key keeps its own.
    if (node->isA(QStringLiteral("CommandNode"))) {
        auto* c = dynamic_cast<CommandNode*>(node);
        if (c && commandNodes_.value(c->tag()) == c)
            commandNodes_.remove(c->tag());
    } else if (node->isA(QStringLiteral("TextNode"))) {
        auto* t = dynamic_cast<TextNode*>(node);
        if (t && textNodes_.value(t->tag()) == t)
            textNodes_.remove(t->tag());
    } else if (node->isA(QStringLiteral("BoneNode"))) {
        auto* b = dynamic_cast<BoneNode*>(node);
        if (b && boneNodes_.value(b->boneId()) == b)
            boneNodes_.remove(b->boneId());
    }
}

QList<BoneNode*> ModelView::boneNodes()
{
    boneNodeList_ = boneNodes_.values();
    return boneNodeList_;
}

BoneNode* ModelView::boneNode(int boneId) const
{
    return boneNodes_.value(boneId, nullptr);
}

BoneNode* ModelView::dropTarget(const QDropEvent* event) const
{
    // The topmost item decides: the result is null over empty space or over a node of another
    // kind.
    return dynamic_cast<BoneNode*>(itemAt(event->pos()));
}

BoneNode* ModelView::dropSource(const QDropEvent* event) const
{
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasText())
        return nullptr;
    bool ok = false;
    // The text must be a whole decimal number: "12" looks up bone 12, while "1a" fails and gives
    // null.
    const int id = mime->text().toInt(&ok);
    return ok ? boneNode(id) : nullptr;
}

void ModelView::dropEvent(QDropEvent* event)
{
    BoneNode* target = dropTarget(event);
    BoneNode* source = dropSource(event);
    // The drop is accepted and the signal sent even if either node is null or both are the same,
    // so receivers have to check.
    event->acceptProposedAction();
    emit onSwapBoneNode(target, source);
}
