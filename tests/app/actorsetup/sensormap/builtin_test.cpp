// The ten built-in templates, loaded by their exact resource paths.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modeltemplate.h"
#include "app/actorsetup/sensormap/modelview.h"
#include "tests/app/actorsetup/sensormap/sensormap_test_util.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace builtintest {

// The templates' own background elements begin with this same text, so picture paths can be
// compared as plain strings.
const QString kPrefix = QStringLiteral("://resource/modeltemplate/");

// Shifts every id by a fixed amount: plus({1, 8}, 200) gives {201, 208}.
QSet<int> plus(QSet<int> s, int add)
{
    QSet<int> out;
    for (int i : s)
        out.insert(i + add);
    return out;
}

const QSet<int> kBody = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19};
const QSet<int> kRightHand = {27, 28, 31, 32, 37, 42, 47};
const QSet<int> kLeftHand = {58, 59, 62, 63, 68, 73, 78};
// Must stay below the two hand sets, because globals in one source file are initialised in order
// of definition.
const QSet<int> kHands = kRightHand + kLeftHand;

// Expected contents of one template. The size range limits the node width in template units, and
// count must equal the number of ids, which rules out duplicates.
struct Builtin
{
    const char* name;
    const char* picture;
    QSize size;
    int count;
    const char* className;
    double minSize;
    double maxSize;
    QSet<int> ids;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a failing
// parameter instead of raw bytes.
void PrintTo(const Builtin& b, std::ostream* os)
{
    *os << b.name;
}

QVector<Builtin> builtins()
{
    // 17 body ids and 14 hand ids make the 31 nodes of the full-body rows; id 161 makes 32.
    const QSet<int> full = kBody + kHands;
    // Three figures share one template, kept apart by offsets of 0, 200 and 400: 10 + 25 + 31 ids
    // give the 66 nodes expected below.
    const QSet<int> hint = QSet<int>{9, 10, 11} + kRightHand +
                           plus(QSet<int>{1, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19} + kHands, 200) +
                           plus(full, 400);
    return {
        {"VerticalSorbelFullBody.xml", "mode_full_body.png", {950, 1600}, 31, "BoneNode", 25.9, 25.9, full},
        {"VerticalSorbelFullBodyWithProp.xml", "mode_full_body_with_prop.png", {950, 1600}, 32, "BoneNode", 25.7,
         25.9, full + QSet<int>{161}},
        {"VerticalLegacyMultiModel.xml", "Legacy.png", {950, 1600}, 17, "BoneNode", 41.6, 41.6, kBody},
        {"VerticalLegacySingleModel.xml", "Legacy.png", {950, 1600}, 19, "SingleLegacyBoneNode", 52.15, 52.15,
         kBody + QSet<int>{-1, -2}},
        {"GPoseResultModel.xml", "GPoseResult_withHint.png", {2000, 1200}, 31, "BoneNode", 26.11, 26.11, full},
        {"GPoseResultModel_zh_cn.xml", "GPoseResult_withHint_zh_cn.png", {2000, 1200}, 31, "BoneNode", 26.11, 26.11,
         full},
        {"GPoseResultModelWithProp.xml", "GPoseResult_withHint_with_prop.png", {2000, 1200}, 32, "BoneNode", 26.1,
         26.11, full + QSet<int>{161}},
        {"GPoseResultModelWithProp_zh_cn.xml", "GPoseResult_withHint_with_prop_zh_cn.png", {2000, 1200}, 32,
         "BoneNode", 26.1, 26.11, full + QSet<int>{161}},
        {"ModeMatchHintModel.xml", "mode_match_hint.png", {1000, 600}, 66, "BoneNode", 6.58241, 8.68878, hint},
        {"ModeMatchHintModel_zh_cn.xml", "mode_match_hint_zh_cn.png", {1000, 600}, 66, "BoneNode", 6.58241, 8.68878,
         hint},
    };
}

// A file that cannot be opened gives an empty array, just like an empty file, so callers must
// check the content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Works in template coordinates, so the result does not depend on the size of the widget.
QPointF centre(const NodeBase* n)
{
    return QPointF(n->templateX() + n->templateWidth() / 2, n->templateY() + n->templateHeight() / 2);
}

class BuiltinTemplates : public ::testing::TestWithParam<Builtin>
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is constructed.
        sensormaptest::ensureApp();
        view_.reset(new ModelView);
        view_->resize(400, 300);
        view_->loadTemplate(kPrefix + GetParam().name);
    }
    std::unique_ptr<ModelView> view_;
};

TEST_P(BuiltinTemplates, PictureNodesAndColours)
{
    const Builtin& b = GetParam();
    ASSERT_TRUE(view_->hasPicture());
    EXPECT_EQ(view_->pictureSize(), b.size);
    EXPECT_EQ(view_->backgroundPath(), kPrefix + b.picture);

    const QList<QGraphicsItem*> items = view_->nodeItems();
    ASSERT_EQ(items.size(), b.count);
    QSet<int> ids;
    for (QGraphicsItem* item : items) {
        // The item list holds plain graphics items. SingleLegacyBoneNode items must pass this cast
        // too, since the class name is compared separately as text.
        auto* node = dynamic_cast<BoneNode*>(item);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->className(), b.className);
        // The tolerance absorbs the rounding of decimal sizes such as 25.9, which have no exact
        // binary form.
        EXPECT_GE(node->templateWidth(), b.minSize - 1e-4);
        EXPECT_LE(node->templateWidth(), b.maxSize + 1e-4);
        EXPECT_FLOAT_EQ(node->templateWidth(), node->templateHeight());
        ids.insert(node->boneId());
        // Every node lies inside the picture.
        EXPECT_GE(node->templateX(), 0);
        EXPECT_GE(node->templateY(), 0);
        EXPECT_LE(node->templateX() + node->templateWidth(), b.size.width());
        EXPECT_LE(node->templateY() + node->templateHeight(), b.size.height());
        // Negative ids occur in the single legacy template alone, as -1 and -2, and those nodes
        // have a lighter idle colour.
        const bool spare = node->boneId() < 0;
        EXPECT_EQ(node->property("level0Color"), spare ? "189 189 195" : "70 77 85") << node->boneId();
        EXPECT_EQ(node->property("level1Color"), "255 0 0");
        EXPECT_EQ(node->property("level2Color"), "230 230 0");
        EXPECT_EQ(node->property("level3Color"), "0 255 0");
    }
    // Together with the item count above, equal sets prove that no id occurs twice: a duplicate
    // would leave the set smaller than b.count.
    EXPECT_EQ(ids, b.ids);
    EXPECT_EQ(view_->boneNodes().size(), b.count);
}

TEST_P(BuiltinTemplates, RendersForReview)
{
    // Not a pixel test: the pictures land in the build tree for a person to look at.
    const QString dir = QStringLiteral(VS_BINARY_DIR "/review/sensormap");
    QDir().mkpath(dir);
    // One wide and one tall widget, so that an upright picture is limited by the height in the
    // first and by the width in the second.
    for (const QSize size : {QSize(400, 300), QSize(300, 600)}) {
        view_->resize(size);
        // Spreads levels 1 to 3 over the nodes so that the three colours show up: id 3 gets 1, id
        // 1 gets 2, id -2 gets 3. Without qAbs the remainder of -2 would be negative and the level
        // -1.
        for (BoneNode* n : view_->boneNodes())
            n->setLevel(1 + (qAbs(n->boneId()) % 3));
        const QImage shot = view_->grab().toImage();
        // A grab has the widget's size times its device pixel ratio, so this expects a ratio of 1.
        EXPECT_EQ(shot.size(), size);
        const QString name = QString(GetParam().name).replace(".xml", "");
        // The first arg call fills %1 and %2 together, the next two fill the size, as in
        // VerticalSorbelFullBody_400x300.png.
        EXPECT_TRUE(shot.save(QString("%1/%2_%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height())));
        // The whole picture stays in the widget, centred along the free direction.
        const QRectF r = view_->pictureRect();
        // Equal margins make twice the left edge plus the width equal to the widget width: a
        // picture 178.125 wide in a widget of 400 starts at 110.9375.
        EXPECT_NEAR(r.left() * 2 + r.width(), size.width(), 1e-6);
        EXPECT_NEAR(r.top() * 2 + r.height(), size.height(), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(All, BuiltinTemplates, ::testing::ValuesIn(builtins()),
                         [](const ::testing::TestParamInfo<Builtin>& info) {
                             // GoogleTest allows letters, digits and underscores in parameter
                             // names, so the dot of the extension has to go.
                             return QString(info.param.name).replace(".xml", "").toStdString();
                         });

class BuiltinLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sensormaptest::ensureApp();
        initModelTemplates();
    }
    // The caller owns the view; node pointers taken from it are valid only while it lives.
    std::unique_ptr<ModelView> load(const QString& name)
    {
        std::unique_ptr<ModelView> v(new ModelView);
        v->resize(400, 300);
        v->loadTemplate(kPrefix + name);
        return v;
    }
};

TEST_F(BuiltinLayout, SampleRowsAsWritten)
{
    // The raw bytes are compared, so attribute order, number format and indentation all count.
    // Saving the file with another XML writer can break this test though the template still loads
    // the same.
    const QByteArray full = readAll(kPrefix + "VerticalSorbelFullBody.xml");
    EXPECT_TRUE(full.contains("<node classname=\"BoneNode\" x=\"457.812\" y=\"90.625\" width=\"25.9\" "
                              "height=\"25.9\">\n   <id>16</id>\n"));
    EXPECT_TRUE(full.contains("<node classname=\"BoneNode\" x=\"456.25\" y=\"464.062\" width=\"25.9\" "
                              "height=\"25.9\">\n   <id>1</id>\n"));
    const QByteArray single = readAll(kPrefix + "VerticalLegacySingleModel.xml");
    EXPECT_TRUE(single.contains("<node classname=\"SingleLegacyBoneNode\" x=\"710.938\" y=\"1295.31\" "
                                "width=\"52.15\" height=\"52.15\">\n   <id>-1</id>\n   <level0Color>189 189 195"));
    EXPECT_TRUE(single.contains("<node classname=\"SingleLegacyBoneNode\" x=\"710.938\" y=\"1384.38\" "
                                "width=\"52.15\" height=\"52.15\">\n   <id>-2</id>\n   <level0Color>189 189 195"));
    // Plain ASCII, one space of indent per level.
    for (const Builtin& b : builtins()) {
        const QByteArray xml = readAll(kPrefix + b.name);
        // With a signed char, c > 0 rejects NUL and bytes above 127. An empty file would pass here
        // but fails the next check.
        EXPECT_TRUE(std::all_of(xml.begin(), xml.end(), [](char c) { return c > 0; })) << b.name;
        EXPECT_TRUE(xml.contains("\n <background>://resource/modeltemplate/" + QByteArray(b.picture) +
                                 "</background>\n <nodes>\n  <node "));
    }
}

TEST_F(BuiltinLayout, LeftSideOfTheFigureIsOnTheLeft)
{
    // In each pair the first id must lie further left in the picture than the second.
    const QList<QPair<int, int>> twins = {{5, 2}, {6, 3}, {7, 4}, {12, 8}, {13, 9}, {14, 10}, {15, 11}};
    for (const char* name : {"VerticalSorbelFullBody.xml", "VerticalSorbelFullBodyWithProp.xml",
                             "VerticalLegacyMultiModel.xml", "VerticalLegacySingleModel.xml"}) {
        auto v = load(name);
        for (const auto& t : twins) {
            // Both nodes must exist before centre dereferences them.
            ASSERT_TRUE(v->boneNode(t.first) && v->boneNode(t.second));
            EXPECT_LT(centre(v->boneNode(t.first)).x(), centre(v->boneNode(t.second)).x())
                << name << " " << t.first << "/" << t.second;
        }
    }
}

TEST_F(BuiltinLayout, HandsInTheirBoxesBelowTheBody)
{
    for (const char* name : {"VerticalSorbelFullBody.xml", "VerticalSorbelFullBodyWithProp.xml"}) {
        auto v = load(name);
        const double half = v->pictureSize().width() / 2.0;
        // Y grows downwards, so the lowest point of the body is the largest bottom edge: node 1 at
        // 464.062 with height 25.9 reaches 489.962. It has to be complete before the hand loops
        // compare against it.
        double lowestBody = 0;
        for (int id : kBody)
            lowestBody = std::max(lowestBody, v->boneNode(id)->templateY() + v->boneNode(id)->templateHeight());
        for (int id : kLeftHand) {
            const BoneNode* n = v->boneNode(id);
            // The left hand is tested by its right edge and the right hand by its left edge, so no
            // hand node may straddle the middle.
            EXPECT_LT(n->templateX() + n->templateWidth(), half) << name << " " << id;
            EXPECT_GT(n->templateY(), lowestBody) << name << " " << id;
        }
        for (int id : kRightHand) {
            const BoneNode* n = v->boneNode(id);
            EXPECT_GT(n->templateX(), half) << name << " " << id;
            EXPECT_GT(n->templateY(), lowestBody) << name << " " << id;
        }
    }
}

TEST_F(BuiltinLayout, PropRightOfTheRightFoot)
{
    for (const char* name : {"VerticalSorbelFullBodyWithProp.xml", "GPoseResultModelWithProp.xml",
                             "GPoseResultModelWithProp_zh_cn.xml"}) {
        auto v = load(name);
        ASSERT_TRUE(v->boneNode(161) && v->boneNode(4));
        // Compares the left edge of one node with the right edge of the other, so touching or
        // overlapping columns fail, not just swapped ones.
        EXPECT_GT(v->boneNode(161)->templateX(), v->boneNode(4)->templateX() + v->boneNode(4)->templateWidth())
            << name;
    }
}

TEST_F(BuiltinLayout, ModeHintFiguresInSeparateThirds)
{
    for (const char* name : {"ModeMatchHintModel.xml", "ModeMatchHintModel_zh_cn.xml"}) {
        auto v = load(name);
        const double third = v->pictureSize().width() / 3.0;
        for (BoneNode* n : v->boneNodes()) {
            // Integer division undoes the id offsets: 47 gives 0, 278 gives 1 and 478 gives 2. In
            // a picture 1000 wide, figure 1 must then stay between 333.3 and 666.7.
            const int figure = n->boneId() / 200;
            EXPECT_GE(n->templateX(), figure * third) << n->boneId();
            EXPECT_LE(n->templateX() + n->templateWidth(), (figure + 1) * third) << n->boneId();
        }
    }
}

TEST_F(BuiltinLayout, ChineseVariantsShareNodesAndDifferInPicture)
{
    for (const char* plain : {"GPoseResultModel", "GPoseResultModelWithProp", "ModeMatchHintModel"}) {
        const ModelTemplate a = readModelTemplate(kPrefix + plain + ".xml");
        const ModelTemplate b = readModelTemplate(kPrefix + plain + "_zh_cn.xml");
        // Stops before the loop indexes b with positions from a. Nodes are compared pairwise, so
        // both files must list them in the same order.
        ASSERT_EQ(a.nodes.size(), b.nodes.size());
        for (int i = 0; i < a.nodes.size(); ++i) {
            EXPECT_EQ(a.nodes[i].className, b.nodes[i].className);
            EXPECT_EQ(a.nodes[i].rect, b.nodes[i].rect);
            EXPECT_EQ(a.nodes[i].properties, b.nodes[i].properties);
        }
        EXPECT_NE(a.picturePath, b.picturePath);
        const QByteArray pa = readAll(a.picturePath), pb = readAll(b.picturePath);
        // Both pictures must have content first, since one that could not be read would also hash
        // differently and pass the check below.
        ASSERT_FALSE(pa.isEmpty());
        ASSERT_FALSE(pb.isEmpty());
        // Two paths could still lead to the same image, so the contents are compared as well.
        EXPECT_NE(QCryptographicHash::hash(pa, QCryptographicHash::Sha1),
                  QCryptographicHash::hash(pb, QCryptographicHash::Sha1));
    }
}

TEST_F(BuiltinLayout, TemplatePathByLanguage)
{
    struct Case
    {
        const char* name;
        const char* code;
        const char* path;
    };
    // The suffix appears for the exact code "zh_cn" and a template that has a Chinese variant.
    // "ZH_CN", an empty code, or a template without a variant such as VerticalSorbelFullBody gives
    // the plain file.
    const Case cases[] = {
        {"GPoseResultModel", "zh_cn", "GPoseResultModel_zh_cn.xml"},
        {"GPoseResultModel", "en_us", "GPoseResultModel.xml"},
        {"GPoseResultModelWithProp", "zh_cn", "GPoseResultModelWithProp_zh_cn.xml"},
        {"ModeMatchHintModel", "zh_cn", "ModeMatchHintModel_zh_cn.xml"},
        {"ModeMatchHintModel", "ZH_CN", "ModeMatchHintModel.xml"},
        {"VerticalSorbelFullBody", "zh_cn", "VerticalSorbelFullBody.xml"},
        {"VerticalLegacySingleModel", "", "VerticalLegacySingleModel.xml"},
    };
    for (const Case& c : cases) {
        const QString path = modelTemplatePath(c.name, c.code);
        EXPECT_EQ(path, kPrefix + c.path) << c.name << " " << c.code;
        // A path of the right form is not enough; the resource has to be there.
        EXPECT_TRUE(QFile::exists(path)) << c.name;
    }
}

}  // namespace builtintest
