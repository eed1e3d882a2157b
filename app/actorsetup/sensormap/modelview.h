#pragma once

#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <memory>

class BoneNode;
class CommandNode;
class TextNode;

// A graphics view that shows a background picture and its nodes, fitted as a whole
// into the widget with the picture's aspect ratio kept.
class ModelViewBase : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ModelViewBase(QWidget* parent = nullptr);
    ~ModelViewBase() override;

    void setBackground(const QString& path);
    void fitBackground();
    void rescaleItems(double scale);

    bool hasPicture() const { return picture_ != nullptr; }
    QSize pictureSize() const;
    QRectF pictureRect() const { return pictureRect_; }
    QString backgroundPath() const { return backgroundPath_; }
    double viewScale() const { return scale_; }

    virtual QGraphicsItem* makeNodeItem(const QString& className, const QRectF& rect) = 0;
    virtual void onNodeAdded(QGraphicsItem* node) = 0;
    virtual void onNodeRemoved(QGraphicsItem* node) = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

    std::unique_ptr<QPixmap> picture_;
    QGraphicsScene* scene_;
    QRectF pictureRect_;
    QList<QGraphicsItem*> nodes_;
    QString backgroundPath_;
    double scale_ = 1.0;

private:
    QPixmap scaledPicture_;  // the picture at the picture rectangle's size
};

// A sensor map filled from a model template.
class ModelView : public ModelViewBase
{
    Q_OBJECT
public:
    explicit ModelView(QWidget* parent = nullptr);
    ~ModelView() override;

    void loadTemplate(const QString& path);

    QGraphicsItem* makeNodeItem(const QString& className, const QRectF& rect) override;
    void onNodeAdded(QGraphicsItem* node) override;
    void onNodeRemoved(QGraphicsItem* node) override;

    // Every registered bone node, in ascending bone-id order.
    QList<BoneNode*> boneNodes();
    BoneNode* boneNode(int boneId) const;
    TextNode* textNode(const QString& tag) const { return textNodes_.value(tag); }
    CommandNode* commandNode(const QString& tag) const { return commandNodes_.value(tag); }
    // Every node of the current template, in loading order.
    QList<QGraphicsItem*> nodeItems() const { return nodes_; }

signals:
    void onSwapBoneNode(BoneNode* pBoneNode1, BoneNode* pBoneNode2);

protected:
    void dropEvent(QDropEvent* event) override;

    // The bone node under a drop and the node the drop's text names (null when unknown).
    BoneNode* dropTarget(const QDropEvent* event) const;
    BoneNode* dropSource(const QDropEvent* event) const;

    void removeNodes();

private:
    QMap<QString, TextNode*> textNodes_;
    QMap<QString, CommandNode*> commandNodes_;
    QMap<int, BoneNode*> boneNodes_;
    QList<BoneNode*> boneNodeList_;
};
