// The Chinese translation against the program's sources: lupdate lists every translatable
// text of the built targets into a scratch file, and each text must have a finished entry in
// resources/lang/zh_cn.ts that keeps the placeholders, mnemonics and markup of its source.
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Entry {
    QString translation;
    bool finished = false;
};

// "context" + '\n' + "source" + '\n' + "comment" (comments tell equal sources apart).
using Catalogue = QMap<QString, Entry>;

QString keyOf(const QString& context, const QString& source, const QString& comment)
{
    return context + QLatin1Char('\n') + source + QLatin1Char('\n') + comment;
}

QString shown(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('\n'));
    const QString context = parts.takeFirst();
    const QString comment = parts.takeLast();
    QString text = QStringLiteral("[%1] \"%2\"").arg(context, parts.join(QStringLiteral("\\n")));
    if (!comment.isEmpty())
        text += QStringLiteral(" (%1)").arg(comment);
    return text;
}

// Every message of a .ts file; an empty result with *error set when it cannot be read.
Catalogue readTs(const QString& path, QString* error)
{
    Catalogue out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return out;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            QString source;
            QString comment;
            Entry entry;
            while (!(xml.isEndElement() && xml.name() == QLatin1String("message")) && !xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("source")) {
                    source = xml.readElementText();
                } else if (xml.name() == QLatin1String("comment")) {
                    comment = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    const QStringRef type = xml.attributes().value(QLatin1String("type"));
                    entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    entry.finished = type.isEmpty() && !entry.translation.isEmpty();
                }
            }
            out.insert(keyOf(context, source, comment), entry);
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("%1: %2").arg(path, xml.errorString());
        out.clear();
    }
    return out;
}

// lupdate over the inputs into a fresh .ts; the texts it finds, or *error.
Catalogue scan(const QStringList& inputs, const QString& scratch, QString* error)
{
    const QString found = scratch + QStringLiteral("/found.ts");
    QStringList args{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none")};
    args += QStringLiteral(VS_LUPDATE_OPTIONS).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    args += inputs;
    args << QStringLiteral("-ts") << found;
    QProcess lupdate;
    lupdate.start(QStringLiteral(VS_LUPDATE), args);
    if (!lupdate.waitForFinished(90000) || lupdate.exitStatus() != QProcess::NormalExit || lupdate.exitCode() != 0) {
        *error = QStringLiteral("lupdate failed: %1").arg(QString::fromLocal8Bit(lupdate.readAllStandardError()));
        return {};
    }
    return readTs(found, error);
}

// The texts of `found` that `translated` lacks or leaves unfinished, as they are shown.
QStringList untranslated(const Catalogue& found, const Catalogue& translated)
{
    QStringList out;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const auto entry = translated.constFind(it.key());
        if (entry == translated.cend())
            out << shown(it.key()) + QStringLiteral(": no entry");
        else if (!entry->finished)
            out << shown(it.key()) + QStringLiteral(": unfinished");
    }
    return out;
}

QStringList sortedMatches(const QRegularExpression& re, const QString& text)
{
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    std::sort(out.begin(), out.end());
    return out;
}

bool hasMnemonic(const QString& text)
{
    static const QRegularExpression mnemonic(QStringLiteral("(^|[^&])&[^&\\s]"));
    return mnemonic.match(text).hasMatch();
}

// What a translation must keep of its source: every %N, the markup tags and a mnemonic.
QStringList faultsOf(const Catalogue& translated)
{
    static const QRegularExpression placeholder(QStringLiteral("%L?\\d+"));
    static const QRegularExpression tag(QStringLiteral("<[^<>]+>"));
    QStringList out;
    for (auto it = translated.cbegin(); it != translated.cend(); ++it) {
        if (!it->finished)
            continue;
        const QString source = it.key().section(QLatin1Char('\n'), 1, -2);
        if (sortedMatches(placeholder, source) != sortedMatches(placeholder, it->translation))
            out << shown(it.key()) + QStringLiteral(": placeholders differ in \"%1\"").arg(it->translation);
        if (sortedMatches(tag, source) != sortedMatches(tag, it->translation))
            out << shown(it.key()) + QStringLiteral(": markup differs in \"%1\"").arg(it->translation);
        if (hasMnemonic(source) != hasMnemonic(it->translation))
            out << shown(it.key()) + QStringLiteral(": mnemonic differs in \"%1\"").arg(it->translation);
    }
    return out;
}

QString chineseTs()
{
    return QStringLiteral(VS_SOURCE_DIR "/resources/lang/zh_cn.ts");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

TEST(ChineseTranslation, EveryTextOfTheProgramHasAFinishedEntry)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString error;
    const Catalogue found =
        scan(QStringLiteral(VS_LUPDATE_INPUTS).split(QLatin1Char('\n'), Qt::SkipEmptyParts), scratch.path(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The shell's menus are among the texts, so the scan did read the sources.
    ASSERT_TRUE(found.contains(keyOf(QStringLiteral("MainWindow"), QStringLiteral("&Exit"), QString())));
    const Catalogue translated = readTs(chineseTs(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const QStringList missing = untranslated(found, translated);
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts lack a Chinese translation "
                                   << "(run the vs_lupdate target, then translate them in resources/lang/zh_cn.ts):\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
}

TEST(ChineseTranslation, EntriesKeepPlaceholdersMarkupAndMnemonics)
{
    QString error;
    const Catalogue translated = readTs(chineseTs(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(translated.isEmpty());
    const QStringList faults = faultsOf(translated);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The check itself: a new text and a half-done entry are reported, a finished one is not.
TEST(ChineseTranslation, ReportsNewAndUnfinishedTextsOnly)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString source = scratch.path() + QStringLiteral("/panel.cpp");
    ASSERT_TRUE(writeFile(source,
        "#include <QCoreApplication>\n"
        "QString a() { return QCoreApplication::translate(\"Panel\", \"Old text\"); }\n"
        "QString b() { return QCoreApplication::translate(\"Panel\", \"Half done\"); }\n"
        "QString c() { return QCoreApplication::translate(\"Panel\", \"New text\"); }\n"
        "QString d() { return QCoreApplication::translate(\"Panel\", \"Old text\", \"menu\"); }\n"));
    const QString ts = scratch.path() + QStringLiteral("/zh.ts");
    ASSERT_TRUE(writeFile(ts,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
        "<TS version=\"2.1\" language=\"zh_CN\"><context><name>Panel</name>\n"
        "<message><source>Old text</source><translation>旧文本</translation></message>\n"
        "<message><source>Half done</source><translation type=\"unfinished\">半</translation></message>\n"
        "<message><source>Gone</source><translation>已删</translation></message>\n"
        "</context></TS>\n"));
    QString error;
    const Catalogue found = scan({source}, scratch.path(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const Catalogue translated = readTs(ts, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    EXPECT_EQ(untranslated(found, translated),
        (QStringList{QStringLiteral("[Panel] \"Half done\": unfinished"),
            QStringLiteral("[Panel] \"New text\": no entry"),
            QStringLiteral("[Panel] \"Old text\" (menu): no entry")}));
}

TEST(ChineseTranslation, ReportsLostPlaceholdersMarkupAndMnemonics)
{
    Catalogue c;
    c.insert(keyOf(QStringLiteral("P"), QStringLiteral("Move %1 to %2"), QString()), {QStringLiteral("移动 %1"), true});
    c.insert(keyOf(QStringLiteral("P"), QStringLiteral("<h1>Ready</h1>"), QString()), {QStringLiteral("准备"), true});
    c.insert(keyOf(QStringLiteral("P"), QStringLiteral("&File"), QString()), {QStringLiteral("文件"), true});
    c.insert(
        keyOf(QStringLiteral("P"), QStringLiteral("Joint && Step"), QString()), {QStringLiteral("关节与步伐"), true});
    c.insert(keyOf(QStringLiteral("P"), QStringLiteral("&View"), QString()), {QStringLiteral("视图(&V)"), true});
    c.insert(keyOf(QStringLiteral("P"), QStringLiteral("%1 of %2"), QString()), {QStringLiteral("%2 中的 %1"), true});
    const QStringList faults = faultsOf(c);
    ASSERT_EQ(faults.size(), 3) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.at(0).startsWith(QStringLiteral("[P] \"&File\": mnemonic")));
    EXPECT_TRUE(faults.at(1).startsWith(QStringLiteral("[P] \"<h1>Ready</h1>\": markup")));
    EXPECT_TRUE(faults.at(2).startsWith(QStringLiteral("[P] \"Move %1 to %2\": placeholders")));
}
