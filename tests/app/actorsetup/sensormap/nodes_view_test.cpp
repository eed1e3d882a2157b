// Map nodes, fitting, registration and drops.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modelview.h"
#include "tests/app/actorsetup/sensormap/sensormap_test_util.h"
#include "tests/support/wait/waitfor.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QGraphicsScene>
#include <QImage>
#include <QMimeData>
#include <QRectF>
#include <QSignalSpy>

namespace nodesviewtest {

// Gives the node tests an application object, which Qt needs before pixmaps, fonts or a scene can
// be used.
class MapNodes : public ::testing::Test
{
protected:
    void SetUp() override { sensormaptest::ensureApp(); }
};

TEST_F(MapNodes, LevelFollowsTheRatio)
{
    // The values sit on both sides of each limit, and a limit belongs to the level below it: 5 is
    // still level 0 and 5.01 is level 1, 70 is level 1 and 70.5 level 2, 90 is level 2 and 90.5
    // level 3.
    const struct
    {
        float ratio;
        int level;
    } cases[] = {{0, 0}, {5, 0}, {5.01f, 1}, {70, 1}, {70.5f, 2}, {90, 2}, {90.5f, 3}, {100, 3}};
    BoneNode n(0, 0, 10, 10, 1);
    for (const auto& c : cases) {
        n.setRatio(c.ratio);
        EXPECT_EQ(n.currentColor(), n.levelColor(c.level)) << c.ratio;
    }
    // Naming the four colors also proves them different; with equal colors the loop above would
    // pass whatever level the node chose.
    EXPECT_EQ(n.levelColor(0), QColor(70, 77, 85));
    EXPECT_EQ(n.levelColor(1), QColor(255, 0, 0));
    EXPECT_EQ(n.levelColor(2), QColor(230, 230, 0));
    EXPECT_EQ(n.levelColor(3), QColor(0, 255, 0));
}

TEST_F(MapNodes, SetLevelSetsItsRatioOrNothing)
{
    BoneNode n(0, 0, 10, 10, 1);
    n.setEnabled(true);
    n.setName("Hips");
    // Each level stands for one ratio inside its own band, so the way back through levelOf gives
    // the same level: level 2 sets 80, which lies above 70 and not above 90.
    const struct
    {
        int level;
        double ratio;
    } cases[] = {{1, 10}, {2, 80}, {3, 100}};
    for (const auto& c : cases) {
        n.setLevel(c.level);
        EXPECT_EQ(n.ratio(), c.ratio);
        EXPECT_EQ(BoneNode::levelOf(n.ratio()), c.level);
    }
    // No level sets 42, so an ignored call shows in both the ratio and the tip. Level 0 is ignored
    // like the out-of-range 4 and -1, although a low ratio does map to level 0.
    n.setRatio(42);
    const QString tip = n.toolTip();
    for (int level : {0, 4, -1}) {
        n.setLevel(level);
        EXPECT_EQ(n.ratio(), 42);
        EXPECT_EQ(n.toolTip(), tip);
    }
}

TEST_F(MapNodes, ToolTipShowsNameAndRatio)
{
    BoneNode n(0, 0, 10, 10, 1);
    EXPECT_FALSE(n.isEnabled());  // new bone nodes wait for their view
    n.setEnabled(true);
    n.setName("Hips");
    // The number is written in short form, without trailing zeros. The float nearest 33.3333 is
    // not exactly that value as a double, so the last case relies on rounding to a few significant
    // digits.
    const struct
    {
        float ratio;
        const char* tip;
    } cases[] = {{100, "Hips\nRatio: 100"}, {97.5f, "Hips\nRatio: 97.5"}, {0, "Hips\nRatio: 0"},
                 {33.3333f, "Hips\nRatio: 33.3333"}};
    for (const auto& c : cases) {
        n.setRatio(c.ratio);
        EXPECT_EQ(n.toolTip(), c.tip);
    }
    // An empty name keeps the line break in front of the ratio, and the sensor id has no place in
    // the text. The ratio is the one left by the last case.
    n.setName(QString());
    n.setSensorId(5);
    EXPECT_EQ(n.toolTip(), "\nRatio: 33.3333");
}

TEST_F(MapNodes, DisabledNodeClearsItsToolTipAtTheNextSetter)
{
    BoneNode n(0, 0, 10, 10, 1);
    n.setEnabled(true);
    n.setRatio(50);
    ASSERT_FALSE(n.toolTip().isEmpty());
    n.setEnabled(false);
    EXPECT_FALSE(n.toolTip().isEmpty());  // kept until a setter runs
    n.setRatio(60);
    EXPECT_TRUE(n.toolTip().isEmpty());
}

// The map is refreshed every second whether or not data arrives: only a ratio that changed
// asks for a repaint. Each step also repaints a marker far from the node: once the scene
// reports the marker's area, it has reported whatever the step asked of the node as well.
TEST_F(MapNodes, OnlyAChangedRatioAsksForARepaint)
{
    // Both items are created with new because the scene takes ownership of what is added to it and
    // deletes it.
    QGraphicsScene scene;
    auto* n = new BoneNode(0, 0, 10, 10, 1);
    scene.addItem(n);
    n->setEnabled(true);
    // At (1000, 1000) the marker's area cannot meet the node's 10 x 10 at the origin, so a
    // reported rectangle can be told to belong to one or the other.
    auto* marker = new TextNode(1000, 1000, 10, 10);
    scene.addItem(marker);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    // Looks through every emission since the last clear, since the scene may spread its changed
    // areas over several signals, each with a list of rectangles.
    auto reported = [&changed](const QRectF& area) {
        for (const QList<QVariant>& emitted : changed)
            for (const QRectF& r : emitted.at(0).value<QList<QRectF>>())
                if (r.intersects(area))
                    return true;
        return false;
    };
    // Settles what adding the items asked for.
    marker->update();
    ASSERT_TRUE(vstest::waitFor([&] { return reported(marker->sceneBoundingRect()); }));
    // The rows run in order on one node, so each expectation depends on the row before: the second
    // 50 asks for nothing, 0 after 50 does, and the second 0 again does not.
    const struct {
        float ratio;
        bool repaint;
    } cases[] = {{50, true}, {50, false}, {50, false}, {0, true}, {0, false}, {97.5f, true}};
    for (const auto& c : cases) {
        // Has to come before setRatio: areas left from the previous step would otherwise count as
        // this step's repaint.
        changed.clear();
        n->setRatio(c.ratio);
        marker->update();
        // A repaint that never comes cannot be waited for, so the wait is for the marker, and only
        // then is the node's area looked up.
        ASSERT_TRUE(vstest::waitFor([&] { return reported(marker->sceneBoundingRect()); })) << c.ratio;
        EXPECT_EQ(reported(n->sceneBoundingRect()), c.repaint) << c.ratio;
        EXPECT_EQ(n->ratio(), double(c.ratio));
        EXPECT_EQ(n->toolTip(), QStringLiteral("\nRatio: %1").arg(double(c.ratio)));
    }
}

TEST_F(MapNodes, LegacyNodeShowsTheSensorInHex)
{
    SingleLegacyBoneNode n(0, 0, 52.15, 52.15, -1);
    // The id is shown in upper-case hex with at least two digits: 18 is 1 * 16 + 2, so "12". Two
    // digits are a minimum and not a limit, as 256 gives "100".
    const struct
    {
        int sensor;
        const char* text;
    } cases[] = {{0, "00"}, {18, "12"}, {255, "FF"}, {256, "100"}};
    for (const auto& c : cases) {
        n.setSensorId(c.sensor);
        EXPECT_EQ(n.legacyText(), c.text);
    }
    // isA answers for the node's own class and for the classes above it, but not for a sibling
    // such as TextNode.
    EXPECT_TRUE(n.isA("SingleLegacyBoneNode") && n.isA("DraggableBoneNode") && n.isA("BoneNode") &&
                n.isA("NodeBase"));
    EXPECT_FALSE(n.isA("TextNode"));
    EXPECT_TRUE(n.acceptDrops());
    // Painting works on an image too.
    QImage img(60, 60, QImage::Format_ARGB32);
    // Declared after the image so that it is destroyed first; a painter must not outlive the image
    // it paints on.
    QPainter p(&img);
    // The style option and the widget are both null here, so paint may not rely on either.
    n.paint(&p, nullptr, nullptr);
}

TEST_F(MapNodes, DragCarriesTheBoneIdAndAScaledPicture)
{
    SingleLegacyBoneNode n(0, 0, 52.15, 52.15, 19);
    n.setSensorId(0x12);
    // The picture is a little larger than the node's scale alone would make it, and the size is
    // cut, not rounded: at 0.5, 52 * 0.7 = 36.4 gives 36.
    const struct
    {
        double scale;
        QSize size;
    } cases[] = {{1.0, {62, 62}}, {0.5, {36, 36}}, {0.25, {23, 23}}};
    for (const auto& c : cases) {
        n.setScale(c.scale);
        const QPixmap pix = n.dragPixmap();
        EXPECT_EQ(pix.size(), c.size) << c.scale;  // int(52 * (scale + 0.2))
    }
    // The test takes ownership of the mime data. Its text is the bone id in decimal, 19, and not
    // the sensor id 0x12 set above.
    std::unique_ptr<QMimeData> mime(n.dragMimeData());
    EXPECT_EQ(mime->text(), "19");
    // The loop left the scale at 0.25, so it is set again before the hot spot is read.
    n.setScale(0.5);
    EXPECT_EQ(n.dragHotSpot(QPointF(10, 20)), QPoint(8, 15));
    // A negative bone id keeps its sign in the text, so such a node can be named as a drag source
    // too.
    SingleLegacyBoneNode spare(0, 0, 52.15, 52.15, -2);
    std::unique_ptr<QMimeData> spareMime(spare.dragMimeData());
    EXPECT_EQ(spareMime->text(), "-2");
}

// A view over a fixture picture of 200 x 100 with one node at (50, 20), 10 x 10.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sensormaptest::ensureApp();
        // A failed ASSERT in SetUp makes the test framework skip the test body, so no test runs
        // without its folder or picture.
        ASSERT_TRUE(dir_.isValid());
        QImage img(200, 100, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        picture_ = dir_.filePath("pic.png");
        ASSERT_TRUE(img.save(picture_));
    }
    // Each call writes a new file, v1.xml, v2.xml and so on, so a test that loads twice really
    // reads two different templates.
    QString templateWith(const QByteArray& nodes)
    {
        return sensormaptest::writeFile(dir_, QString("v%1.xml").arg(++count_),
                                        "<model version=\"1.0\">\n <background>" + picture_.toUtf8() +
                                            "</background>\n <nodes>\n" + nodes + " </nodes>\n</model>\n");
    }
    static QByteArray bone(int id, int x = 50, int y = 20)
    {
        // arg fills the lowest-numbered marker left, so id goes to %1, x to %2 and y to %3,
        // although %1 stands last in the text.
        return QString("  <node classname=\"BoneNode\" x=\"%2\" y=\"%3\" width=\"10\" height=\"10\"><id>%1</id></node>\n")
            .arg(id)
            .arg(x)
            .arg(y)
            .toUtf8();
    }
    QTemporaryDir dir_;
    QString picture_;
    int count_ = 0;
};

using ModelViewFit = ViewFixture;

TEST_F(ModelViewFit, FitTable)
{
    // The scale is the smaller of W / 200 and H / 100, and the picture is centered in what
    // remains. For 300 x 600 that is min(1.5, 6) = 1.5, a picture of 300 x 150, and a top margin
    // of (600 - 150) / 2 = 225.
    const struct
    {
        QSize widget;
        double scale;
        QRectF picture;
    } cases[] = {
        {{500, 100}, 1.0, {150, 0, 200, 100}},  // wider: height rules
        {{200, 300}, 1.0, {0, 100, 200, 100}},  // taller: width rules
        {{400, 200}, 2.0, {0, 0, 400, 200}},    // equal aspect: s = W / w
        {{300, 600}, 1.5, {0, 225, 300, 150}},
        {{1000, 300}, 3.0, {200, 0, 600, 300}},
    };
    ModelView view;
    // A size that no case uses, so every case is a real resize. The view is also shown before the
    // loop, as a hidden widget gets its resize event only when it is shown.
    view.resize(100, 100);
    view.loadTemplate(templateWith(bone(1)));
    view.show();
    BoneNode* n = view.boneNode(1);
    ASSERT_NE(n, nullptr);
    for (const auto& c : cases) {
        view.resize(c.widget);
        EXPECT_DOUBLE_EQ(view.viewScale(), c.scale);
        EXPECT_EQ(view.pictureRect(), c.picture);
        // The scene's origin is the picture's top left corner, so the margins have negative
        // coordinates: 300 x 600 gives a scene rectangle starting at (0, -225). Node positions
        // therefore need the scale but no margin.
        EXPECT_EQ(view.scene()->sceneRect(), QRectF(-c.picture.left(), -c.picture.top(), c.widget.width(),
                                                    c.widget.height()));
        EXPECT_DOUBLE_EQ(n->scale(), c.scale);
        EXPECT_EQ(n->pos(), QPointF(50 * c.scale, 20 * c.scale));
        // Where the node shows in the widget.
        EXPECT_EQ(view.mapFromScene(n->pos()),
                  QPoint(int(c.picture.left() + 50 * c.scale), int(c.picture.top() + 20 * c.scale)));
    }
}

// Counts what the view hands to its hooks.
class CountingView : public ModelView
{
public:
    // The pointer is noted before the base class handles the removal. Afterwards it serves only
    // for comparison, since the node may be gone.
    void onNodeRemoved(QGraphicsItem* node) override
    {
        removed.append(node);
        ModelView::onNodeRemoved(node);
    }
    QList<QGraphicsItem*> removed;
};

using ModelViewNodes = ViewFixture;

TEST_F(ModelViewNodes, BoneNodesInIdOrder)
{
    ModelView view;
    // Bone 2 comes last in the template, so file order and id order differ and the test can tell
    // which one boneNodes follows.
    view.loadTemplate(templateWith(bone(1) + bone(5) + bone(6) + bone(7) + bone(2)));
    QList<int> ids;
    for (BoneNode* n : view.boneNodes())
        ids << n->boneId();
    EXPECT_EQ(ids, QList<int>({1, 2, 5, 6, 7}));
    EXPECT_EQ(view.boneNode(3), nullptr);
}

TEST_F(ModelViewNodes, ReloadRemovesEveryNode)
{
    CountingView view;
    view.loadTemplate(templateWith(bone(1) + bone(2) + bone(3)));
    const QList<QGraphicsItem*> first = view.nodeItems();
    view.loadTemplate(templateWith(bone(4)));
    // The hook runs once for each old node, in the order nodeItems listed them.
    EXPECT_EQ(view.removed, first);
    // A single item means the three old nodes have left the scene, and that the background picture
    // is not a scene item.
    EXPECT_EQ(view.scene()->items().size(), 1);
    EXPECT_EQ(view.boneNode(1), nullptr);
    EXPECT_NE(view.boneNode(4), nullptr);
}

TEST_F(ModelViewNodes, DuplicateIdFindsTheLastLoaded)
{
    ModelView view;
    // The later node replaces the earlier one in the lookup by id only; both stay in the node list
    // and in the scene.
    view.loadTemplate(templateWith(bone(3, 10, 10) + bone(3, 60, 60)));
    ASSERT_EQ(view.nodeItems().size(), 2);
    ASSERT_NE(view.boneNode(3), nullptr);
    EXPECT_EQ(view.boneNode(3)->templateX(), 60);
    EXPECT_EQ(view.scene()->items().size(), 2);  // both drawn
}

TEST_F(ModelViewNodes, DropNamesTargetAndSource)
{
    ModelView view;
    // The widget has the picture's size, so the scale is 1, there are no margins, and the two
    // nodes lie well apart.
    view.resize(200, 100);
    view.loadTemplate(templateWith(bone(1, 20, 20) + bone(2, 100, 20)));
    view.show();
    // The signal spy stores arguments as variants, which needs the pointer type registered before
    // the spy is made.
    qRegisterMetaType<BoneNode*>("BoneNode*");
    QSignalSpy spy(&view, &ModelView::onSwapBoneNode);
    const QPoint onNode1 = view.mapFromScene(view.boneNode(1)->sceneBoundingRect().center());
    // The signal is sent even when the text names no node or is not a number; the source is then
    // null, so a receiver has to check it.
    const struct
    {
        const char* text;
        BoneNode* source;
    } cases[] = {{"2", view.boneNode(2)}, {"999", nullptr}, {"abc", nullptr}};
    for (const auto& c : cases) {
        QMimeData mime;
        mime.setText(c.text);
        // A drop reaches the widget that took the drag's enter event.
        QDragEnterEvent enter(onNode1, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDropEvent drop(onNode1, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        ASSERT_EQ(spy.count(), 1) << c.text;
        EXPECT_EQ(spy.at(0).at(0).value<BoneNode*>(), view.boneNode(1));
        EXPECT_EQ(spy.at(0).at(1).value<BoneNode*>(), c.source) << c.text;
        spy.clear();
    }
}

}  // namespace nodesviewtest
