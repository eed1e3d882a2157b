#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QMimeData;

// Graphics item of a sensor map, placed on its template rectangle (picture pixels).
class NodeBase : public QGraphicsItem
{
public:
    NodeBase(double x, double y, double width, double height);

    QRectF boundingRect() const override;

    virtual QString className() const = 0;
    virtual bool isA(const QString& name) const;
    virtual QStringList propertyNames() const = 0;
    virtual void setProperty(const QString& name, const QString& value) = 0;
    virtual QString property(const QString& name) const = 0;

    double templateX() const { return x_; }
    double templateY() const { return y_; }
    double templateWidth() const { return width_; }
    double templateHeight() const { return height_; }

protected:
    double x_;
    double y_;
    double width_;
    double height_;
};

// One bone of the skeleton: shows the bound sensor's ratio by its colour.
class BoneNode : public NodeBase
{
public:
    BoneNode(double x, double y, double width, double height, qint16 boneId = 0);

    QString className() const override;
    bool isA(const QString& name) const override;
    QStringList propertyNames() const override;
    void setProperty(const QString& name, const QString& value) override;
    QString property(const QString& name) const override;
    virtual QColor currentColor() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setSensorId(int id);
    int sensorId() const { return sensorId_; }
    void setRatio(float ratio);
    double ratio() const { return ratio_; }
    // 1, 2, 3 set the ratios 10, 80, 100; any other level changes nothing.
    void setLevel(int level);
    qint16 boneId() const { return boneId_; }
    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    QColor levelColor(int level) const { return levelColors_.value(level); }
    void updateToolTip();

    // Level (0-3) shown for a ratio.
    static int levelOf(double ratio);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

    int sensorId_ = 0;
    double ratio_ = 0.0;
    qint16 boneId_ = 0;
    QString name_;
    bool hovered_ = false;
    QMap<int, QColor> levelColors_;
};

Q_DECLARE_METATYPE(BoneNode*)

// A bone node that can be dragged onto another one; the view handles the drop.
class DraggableBoneNode : public BoneNode
{
public:
    DraggableBoneNode(double x, double y, double width, double height, qint16 boneId = 0);

    QString className() const override;
    bool isA(const QString& name) const override;
    virtual void paintDragImage(QPainter* painter, const QRectF& rect) = 0;

    // What a drag of this node carries: its picture, its MIME data (the bone id in
    // decimal) and the hot spot for a press at `pressPos` (item coordinates).
    QPixmap dragPixmap();
    QMimeData* dragMimeData() const;
    QPoint dragHotSpot(const QPointF& pressPos) const;
    // Whether a drag may start now.
    virtual bool canStartDrag() const { return true; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;

    // Sensor id as upper-case hexadecimal, at least two digits.
    QString sensorText() const;
    // The picture under the cursor of the legacy and candidate nodes.
    void paintSensorDragImage(QPainter* painter, const QRectF& rect);
};

// Bone node of the single-device legacy map: shows the bound sensor id.
class SingleLegacyBoneNode : public DraggableBoneNode
{
public:
    SingleLegacyBoneNode(double x, double y, double width, double height, qint16 boneId = 0);

    QString className() const override;
    bool isA(const QString& name) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void paintDragImage(QPainter* painter, const QRectF& rect) override;

    QString legacyText() const { return sensorText(); }
};

// Carries a command node's press to the owner of the view.
class CommandSignal : public QObject
{
    Q_OBJECT
signals:
    void onCommand(const QString& cmdTag);
};

// An invisible clickable area.
class CommandNode : public NodeBase
{
public:
    CommandNode(double x, double y, double width, double height);
    ~CommandNode() override;

    QString className() const override;
    bool isA(const QString& name) const override;
    QStringList propertyNames() const override;
    void setProperty(const QString& name, const QString& value) override;
    QString property(const QString& name) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    CommandSignal* commandSignal() const { return signal_; }
    QString tag() const { return tag_; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    CommandSignal* signal_;
    QString tag_;
};

// A text label.
class TextNode : public NodeBase
{
public:
    TextNode(double x, double y, double width, double height);

    QString className() const override;
    bool isA(const QString& name) const override;
    QStringList propertyNames() const override;
    void setProperty(const QString& name, const QString& value) override;
    QString property(const QString& name) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QString text() const { return text_; }
    QFont font() const { return font_; }
    QString tag() const { return tag_; }

private:
    QFont font_;
    QString text_;
    QString tag_;
};
