// The reader's table under three threads: a search on the reader's thread, renames and
// look-ups on the test's thread and a conversion on the converter's thread, with the table
// freed while the conversion runs. The conversion finishes on its own share of the data.
#include <QMetaObject>

#include "tests/harvester/harvester_fixture.h"

namespace {

using namespace harvtest;

TEST_F(HarvesterTest, SearchRenameFreeAndConversionRunTogether)
{
    for (int i = 0; i < 6; ++i) {
        sdcardgen::RecordingSpec rec;
        rec.captureSeconds = i == 0 ? 6.0 : 0.5;
        rec.seed = static_cast<unsigned>(i + 1);
        writeCard(QStringLiteral("T%1/Take%2").arg(i).arg(i), rec);
    }
    SDReader reader;
    reader.moveToThread(&reader);
    reader.start();
    RawFileOperator op(&reader);
    op.moveToThread(&op);
    op.start();
    Outcome outcome;
    outcome.watch(&op);
    QStringList found;
    QObject receiver;
    QObject::connect(&reader, &SDReader::sig_findedAvailFile, &receiver, [&](const QString& k) { found << k; });

    // A first search lists the recording to convert.
    QMetaObject::invokeMethod(&reader, "onFindAvailDevice", Qt::QueuedConnection, Q_ARG(QString, card()));
    ASSERT_TRUE(pump([&] { return found.size() == 6; }));
    op.createActor(QStringLiteral("actor"));
    op.placeSensors(reader.sensorIds(QStringLiteral("Take0")));
    BodyDimension profile;
    QMetaObject::invokeMethod(&op, "onStartImportFile", Qt::QueuedConnection, Q_ARG(QString, saveFolder()),
        Q_ARG(QString, QStringLiteral("Take0")), Q_ARG(QString, QStringLiteral("Take0")),
        Q_ARG(BodyDimension*, &profile), Q_ARG(int, 2));
    // Meanwhile: another search, renames and look-ups, then the table is freed.
    QMetaObject::invokeMethod(&reader, "onFindAvailDevice", Qt::QueuedConnection, Q_ARG(QString, card()));
    for (int round = 0; round < 50 || (outcome.steps == 0 && round < 100000); ++round) {
        const QString from = round % 2 ? QStringLiteral("Lauf") : QStringLiteral("Take1");
        const QString to = round % 2 ? QStringLiteral("Take1") : QStringLiteral("Lauf");
        reader.onChangeFileName(from, to);
        (void)reader.sensorIds(QStringLiteral("Take0"));
        (void)reader.captureSize(QStringLiteral("Take2"));
        (void)reader.frequencyOf(to);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    reader.onFreeData();
    ASSERT_TRUE(pump([&] { return outcome.ends == 1; }));
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(outcome.steps, 7);
    EXPECT_TRUE(QFile::exists(QDir(saveFolder()).filePath(QStringLiteral("Take0.raw"))));
    reader.quit();
    reader.wait();
    op.quit();
    op.wait();
}

}  // namespace
