/*
 * Checks translateBoneName against the bone name table, the solver layer's names, installed
 * translators, the built Chinese translation and the names lupdate extracted. The fixture tests
 * put translators into the application-wide list, and TearDown takes them out again so that none
 * leaks into the next test. The final test needs no translator: it parses the extracted XML and
 * compares its order with the table.
 */
#include "app/actorsetup/sensormap/bonenametranslate.h"
#include "common/bonenames/bonenames.h"
#include "tests/app/actorsetup/sensormap/sensormap_test_util.h"
#include "zucore/solver/bonename.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QSet>
#include <QTranslator>

namespace bonenametest {

// Answers one (context, source) pair, or every source of one context with a prefix.
class FakeTranslator : public QTranslator
{
public:
    // An empty source selects prefix mode: with the text "T:", "Hips" becomes "T:Hips". Otherwise
    // one exact source is answered.
    FakeTranslator(QString context, QString source, QString text)
        : context_(std::move(context)), source_(std::move(source)), text_(std::move(text))
    {
    }
    // A QTranslator with no file loaded counts as empty; this one answers from its fields instead.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        // A null string tells Qt that this translator has no answer, so the lookup goes on to the
        // next one and ends at the source text.
        if (QLatin1String(context) != context_)
            return QString();
        if (source_.isEmpty())
            return text_ + QLatin1String(source);
        return QLatin1String(source) == source_ ? text_ : QString();
    }

private:
    QString context_, source_, text_;
};

class TranslateBoneName : public ::testing::Test
{
protected:
    void SetUp() override { sensormaptest::ensureApp(); }
    void TearDown() override
    {
        // Removal comes before deletion. A test may already have removed one itself; removing it
        // again does nothing.
        for (QTranslator* t : installed_)
            QCoreApplication::removeTranslator(t);
        qDeleteAll(installed_);
    }
    // Takes ownership: the translator must come from new, and TearDown deletes it. Qt asks the
    // latest installed one first.
    QTranslator* install(QTranslator* t)
    {
        QCoreApplication::installTranslator(t);
        installed_ << t;
        return t;
    }
    QList<QTranslator*> installed_;
};

TEST_F(TranslateBoneName, EveryBoneNameIsAKeyTranslatedInContextQObject)
{
    install(new FakeTranslator("QObject", QString(), "T:"));
    QSet<QString> names;
    for (int i = 0; i < bonenames::kBoneCount; ++i) {
        // The solver layer's name of bone i is the table's key i.
        const QString name = QString::fromStdString(zucore::solver::boneNameFromIndex(i));
        ASSERT_FALSE(name.isEmpty()) << i;
        names.insert(name);
        EXPECT_EQ(translateBoneName(name), "T:" + name) << i;
    }
    // A repeated name would shrink the set, so this also proves that the names are distinct.
    EXPECT_EQ(names.size(), 167);
}

TEST_F(TranslateBoneName, NoTranslatorGivesEachNameItself)
{
    for (int i = 0; i < bonenames::kBoneCount; ++i) {
        const QString name = QString::fromLatin1(bonenames::boneName(i));
        EXPECT_EQ(translateBoneName(name), name);
    }
}

TEST_F(TranslateBoneName, OnlyTheQObjectContextApplies)
{
    install(new FakeTranslator("YtModelView", "Hips", "wrong"));
    EXPECT_EQ(translateBoneName("Hips"), "Hips");
    // The first translator stays installed, so this also shows that a foreign context does not
    // block the right one.
    install(new FakeTranslator("QObject", "Hips", "T"));
    EXPECT_EQ(translateBoneName("Hips"), "T");
}

TEST_F(TranslateBoneName, OtherTextsComeBackUnchanged)
{
    install(new FakeTranslator("QObject", QString(), "T:"));
    // The prefix translator would turn even "" into "T:", so an unchanged text shows that it was
    // held back before the lookup. The entries are near misses in case, spacing or number.
    const QStringList others = {"hips", "HIPS", " Hips", "Hips ", "", "Props5", "Neck10", "Spine10",
                                "RightHandThumb5", "LeftFingerBase1"};
    for (const QString& s : others)
        EXPECT_EQ(translateBoneName(s), s) << s.toStdString();
}

TEST_F(TranslateBoneName, EveryCallUsesTheTranslatorsInstalledNow)
{
    QTranslator* first = install(new FakeTranslator("QObject", "Head", "one"));
    EXPECT_EQ(translateBoneName("Head"), "one");
    // A result cached from the first call would still read "one" after this swap.
    QCoreApplication::removeTranslator(first);
    install(new FakeTranslator("QObject", "Head", "two"));
    EXPECT_EQ(translateBoneName("Head"), "two");
}

TEST_F(TranslateBoneName, ShippedChineseTranslationCoversEveryJoint)
{
    auto* zh = new QTranslator;
    ASSERT_TRUE(zh->load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    install(zh);
    QSet<QString> shown;
    for (int i = 0; i < bonenames::kBoneCount; ++i) {
        const QString name = QString::fromLatin1(bonenames::boneName(i));
        const QString text = translateBoneName(name);
        EXPECT_NE(text, name) << name.toStdString();
        EXPECT_FALSE(text.isEmpty());
        shown.insert(text);
    }
    EXPECT_EQ(shown.size(), 167);  // no two joints look alike
    // Plain interface texts are checked too; an untranslated one would come back equal to its
    // source.
    EXPECT_NE(QObject::tr("Ratio:"), "Ratio:");
    EXPECT_NE(QCoreApplication::translate("KovaCandidateSensorMapWiget",
                                          "<h2>Some candidate sensors are detected, please check if they mapped "
                                          "correct, if not, you can drag them into right position.</h2>"),
              QString("<h2>Some candidate sensors are detected, please check if they mapped correct, if not, you "
                      "can drag them into right position.</h2>"));
}

TEST(BoneNameMarker, LupdateReadsEveryNameInContextQObject)
{
    QFile ts(QStringLiteral(VS_BINARY_DIR "/tree/resources/lang/lupdate/bonenames_found.ts"));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&ts));
    QStringList found;
    for (QDomElement c = doc.documentElement().firstChildElement("context"); !c.isNull();
         c = c.nextSiblingElement("context")) {
        // One context with another name fails the test, even if its messages are right.
        ASSERT_EQ(c.firstChildElement("name").text(), "QObject");
        for (QDomElement m = c.firstChildElement("message"); !m.isNull(); m = m.nextSiblingElement("message"))
            found << m.firstChildElement("source").text();
    }
    // The sizes must match before found is indexed; the loop then demands the table's order too.
    ASSERT_EQ(found.size(), bonenames::kBoneCount);
    for (int i = 0; i < bonenames::kBoneCount; ++i)
        EXPECT_EQ(found[i], QString::fromLatin1(bonenames::boneName(i)));
}

}  // namespace bonenametest
