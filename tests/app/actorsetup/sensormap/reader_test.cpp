// The template reader and the node factory on tiny fixtures.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modeltemplate.h"
#include "app/actorsetup/sensormap/modelview.h"
#include "tests/app/actorsetup/sensormap/sensormap_test_util.h"

#include <gtest/gtest.h>

#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QSignalSpy>

namespace readertest {

// Global because a Qt message handler is a plain function and cannot carry state of its own. Tests
// clear it before use.
QStringList gDebugLines;

// Keeps debug messages only; other kinds are dropped without being passed on while this handler is
// installed.
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        gDebugLines << text;
}

// Gives each test a fresh view with nothing loaded, a small picture and a folder for its
// templates.
class TemplateReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sensormaptest::ensureApp();
        ASSERT_TRUE(dir_.isValid());
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(Qt::red);
        picture_ = dir_.filePath("pic.png");
        ASSERT_TRUE(img.save(picture_));
        view_.reset(new ModelView);
        view_->resize(200, 100);
    }
    // A template with the fixture picture and the given node lines.
    QString fixture(const QByteArray& nodes, const QByteArray& beforeBackground = QByteArray(),
                    const QString& picture = QString())
    {
        // A null picture name selects the fixture's own picture. The extra bytes go in front of
        // the background element, where a test can disturb what the reader expects to find first.
        const QByteArray xml = "<model version=\"1.0\">\n" + beforeBackground + " <background>" +
                               (picture.isNull() ? picture_ : picture).toUtf8() + "</background>\n <nodes>\n" +
                               nodes + " </nodes>\n</model>\n";
        return sensormaptest::writeFile(dir_, QString("t%1.xml").arg(++count_), xml);
    }
    // Null for several bone nodes as well as for none, so a node loaded twice also fails the test.
    BoneNode* onlyBone()
    {
        const QList<BoneNode*> bones = view_->boneNodes();
        return bones.size() == 1 ? bones.first() : nullptr;
    }

    QTemporaryDir dir_;
    QString picture_;
    // Declared after the folder, so the view is destroyed before the folder and its files are
    // removed.
    std::unique_ptr<ModelView> view_;
    int count_ = 0;
};

TEST_F(TemplateReader, AttributeOrderDoesNotMatter)
{
    view_->loadTemplate(fixture("  <node height=\"4\" y=\"2\" classname=\"BoneNode\" width=\"3\" x=\"1.5\"><id>7</id></node>\n"));
    BoneNode* n = onlyBone();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(QRectF(n->templateX(), n->templateY(), n->templateWidth(), n->templateHeight()), QRectF(1.5, 2, 3, 4));
    EXPECT_EQ(n->boneId(), 7);
    EXPECT_TRUE(view_->hasPicture());
}

TEST_F(TemplateReader, CommentBeforeBackgroundGivesNothing)
{
    // The XML is well formed and the node is valid; the comment standing where the background is
    // expected is enough to lose both picture and nodes.
    view_->loadTemplate(fixture("  <node classname=\"BoneNode\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>\n",
                                " <!-- drawing -->\n"));
    EXPECT_FALSE(view_->hasPicture());
    EXPECT_TRUE(view_->nodeItems().isEmpty());
}

TEST_F(TemplateReader, UnknownOrEmptyClassIsSkipped)
{
    // Three elements that give no node: an unknown class, no class at all, and another element
    // name. The valid node comes last to show that reading goes on after them.
    view_->loadTemplate(fixture("  <node classname=\"Bogus\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>\n"
                                "  <node x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>\n"
                                "  <other/>\n"
                                "  <node classname=\"BoneNode\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"><id>3</id></node>\n"));
    EXPECT_EQ(view_->nodeItems().size(), 1);
    ASSERT_NE(view_->boneNode(3), nullptr);
}

TEST_F(TemplateReader, PropertyTable)
{
    struct Case
    {
        const char* body;  // children of one BoneNode
        int id;
        const char* level1;
        QRectF rect;
    };
    // Ids wrap to signed 16 bits: 40000 - 65536 = -25536. Colors are split at single spaces, and
    // parts that are missing, empty or not numbers count as 0, so "0  255 0" reads as 0, empty,
    // 255 and gives "0 0 255". Text that is no number gives id 0.
    const Case cases[] = {
        {"<id>4</id>", 4, "255 0 0", QRectF(1, 2, 3, 3)},
        {"", 0, "255 0 0", QRectF(1, 2, 3, 3)},                                      // missing id: 0
        {"<id>4</id><id>9</id>", 9, "255 0 0", QRectF(1, 2, 3, 3)},                  // later wins
        {"<id>40000</id>", -25536, "255 0 0", QRectF(1, 2, 3, 3)},                   // 16 bits
        {"<id>x</id><level1Color>255 0</level1Color>", 0, "255 0 0", QRectF(1, 2, 3, 3)},
        {"<level1Color>0  255 0</level1Color>", 0, "0 0 255", QRectF(1, 2, 3, 3)},  // empty part is green
        {"<level1Color>a b c</level1Color>", 0, "0 0 0", QRectF(1, 2, 3, 3)},
        {"<level1Color>10</level1Color><unknown>5</unknown>", 0, "10 0 0", QRectF(1, 2, 3, 3)},
        {"<level1Color/>", 0, "0 0 0", QRectF(1, 2, 3, 3)},
    };
    for (const Case& c : cases) {
        view_->loadTemplate(fixture(QByteArray("  <node classname=\"BoneNode\" x=\"1\" y=\"2\" width=\"3\" "
                                               "height=\"3\">") + c.body + "</node>\n"));
        BoneNode* n = onlyBone();
        ASSERT_NE(n, nullptr) << c.body;
        EXPECT_EQ(n->boneId(), c.id) << c.body;
        EXPECT_EQ(n->property("level1Color"), c.level1) << c.body;
        // No case sets this color, so it must keep its default whatever the body contains.
        EXPECT_EQ(n->property("level0Color"), "70 77 85") << c.body;
    }
}

TEST_F(TemplateReader, MissingNumbersReadAsZero)
{
    // x and width are absent and y is not a number. All three become 0 without the node being
    // refused, and the valid height is still taken.
    view_->loadTemplate(fixture("  <node classname=\"BoneNode\" y=\"abc\" height=\"5\"><id>2</id></node>\n"));
    BoneNode* n = onlyBone();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(QRectF(n->templateX(), n->templateY(), n->templateWidth(), n->templateHeight()), QRectF(0, 0, 0, 5));
}

TEST_F(TemplateReader, MissingPictureStillGivesNodes)
{
    // The background names a file that was never written. Nodes do not depend on the picture, so
    // they are still created.
    view_->loadTemplate(fixture("  <node classname=\"BoneNode\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>\n",
                                QByteArray(), dir_.filePath("none.png")));
    EXPECT_FALSE(view_->hasPicture());
    EXPECT_EQ(view_->nodeItems().size(), 1);
}

TEST_F(TemplateReader, UndecodablePictureCountsAsNone)
{
    // The file exists and begins like a PNG, so the failure comes from decoding and not from
    // opening.
    const QString junk = sensormaptest::writeFile(dir_, "junk.png", "\x89PNG not really");
    view_->loadTemplate(fixture("  <node classname=\"BoneNode\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>\n",
                                QByteArray(), junk));
    EXPECT_FALSE(view_->hasPicture());
    EXPECT_EQ(view_->nodeItems().size(), 1);
    view_->show();
    view_->resize(300, 50);  // fitting with no picture divides by nothing
    // Without a picture there are no margins, and the scene is simply the widget's area from (0,
    // 0).
    EXPECT_EQ(view_->scene()->sceneRect(), QRectF(0, 0, 300, 50));
}

TEST_F(TemplateReader, UnreadableOrMalformedGivesEmptyView)
{
    // A good template goes first, so that the next load has nodes to remove and a picture to keep.
    view_->loadTemplate(fixture("  <node classname=\"BoneNode\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>\n"));
    ASSERT_EQ(view_->nodeItems().size(), 1);
    gDebugLines.clear();
    // Until the handler is restored only EXPECTs may be used on failure paths: a failing ASSERT
    // would return with the handler still installed for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    view_->loadTemplate(sensormaptest::writeFile(dir_, "bad.xml", "<model><background>x</background><nodes>"));
    // Counted between the two loads to show that each failure writes exactly one debug line: 1
    // after the malformed file, 2 after the missing one.
    const int afterMalformed = gDebugLines.size();
    EXPECT_TRUE(view_->nodeItems().isEmpty());
    EXPECT_TRUE(view_->hasPicture());  // the previous picture stays
    view_->loadTemplate(dir_.filePath("missing.xml"));
    qInstallMessageHandler(previous);
    EXPECT_EQ(afterMalformed, 1);
    EXPECT_EQ(gDebugLines.size(), 2) << gDebugLines.join('|').toStdString();
    EXPECT_TRUE(view_->nodeItems().isEmpty());
    EXPECT_FALSE(readModelTemplate(dir_.filePath("missing.xml")).readable);
}

TEST_F(TemplateReader, DeepNestingIsRefused)
{
    // 100,000 nested nodes inside a template: no document is built for them.
    QByteArray deep = "<model version=\"1.0\"><background>x</background><nodes>";
    for (int i = 0; i < 100000; ++i)
        deep += "<node classname=\"BoneNode\">";
    // Both ways in are tried, the bytes directly and the same bytes read from a file.
    EXPECT_FALSE(parseModelTemplate(deep).readable);
    EXPECT_FALSE(readModelTemplate(sensormaptest::writeFile(dir_, "deep.xml", deep)).readable);
}

TEST_F(TemplateReader, TextNodeFontAndTagRoundTrip)
{
    // Bold and size 13 travel in the text form of the font, so a lost attribute would show when
    // the strings are compared.
    QFont font(QStringLiteral("Sans"), 13);
    font.setBold(true);
    view_->loadTemplate(fixture("  <node classname=\"TextNode\" x=\"1\" y=\"1\" width=\"20\" height=\"8\"><text>Hi</text>"
                                "<font>" + font.toString().toUtf8() + "</font><tag>label</tag><nope>x</nope></node>\n"));
    TextNode* t = view_->textNode("label");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->property("text"), "Hi");
    EXPECT_EQ(t->property("font"), font.toString());
    EXPECT_EQ(t->property("tag"), "label");
    // An unknown property is ignored on loading: it reads as empty text and does not join the
    // property names.
    EXPECT_EQ(t->property("nope"), "");
    EXPECT_EQ(t->propertyNames(), QStringList({"text", "font", "tag"}));
}

TEST_F(TemplateReader, CommandNodeTakesAnyPropertyAsTagAndEmitsOnLeftPress)
{
    // The element name does not matter to a command node: its text becomes the tag the view finds
    // it by, and any property name reads it back.
    view_->loadTemplate(fixture("  <node classname=\"CommandNode\" x=\"1\" y=\"1\" width=\"20\" height=\"8\">"
                                "<whatever>start</whatever></node>\n"));
    CommandNode* c = view_->commandNode("start");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->property("anything"), "start");
    QSignalSpy spy(c->commandSignal(), &CommandSignal::onCommand);
    // The right button goes first; had it emitted too, the count below would be 2.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(button);
        press.setButtons(button);
        press.setPos(QPointF(2, 2));
        // Sent to the item directly, so the scene does not look for an item under the cursor; the
        // position is in the item's own coordinates.
        view_->scene()->sendEvent(c, &press);
    }
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "start");
}

}  // namespace readertest
