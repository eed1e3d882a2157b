/*
 * Turns the files of one folder into translators and keeps the chosen language installed.
 * initialize must come first: it fills the maps, picks the stored language and installs it. Two
 * lookups link the parts, display name to code and then code to translator, so current_ holds a
 * display name while the settings hold a code. A change of language takes the old translator off
 * the application, then puts on Qt's texts, then the program's own.
 */
#include "app/shell/languagemanager.h"

#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace languagemanager_impl {
constexpr qint64 kMaxTranslationSize = 64 * 1024 * 1024;
}  // namespace languagemanager_impl
using languagemanager_impl::kMaxTranslationSize;

LanguageManager::LanguageManager(QObject* parent, const QString& langFolder)
    : QObject(parent)
    , folder_(langFolder)
{
}

LanguageManager::~LanguageManager()
{
    // The members, translationData_ among them, are destroyed before QObject deletes the child
    // translators, so the installed one must leave the application while its bytes still exist.
    removeCurrentTranslator();
}

void LanguageManager::loadTranslationFiles()
{
    codes_.clear();
    files_.clear();
    // Translators go before translationData_, whose bytes they read in place.
    qDeleteAll(translators_);
    translators_.clear();
    translationData_.clear();

    const QString folder = folder_.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/lang") : folder_;
    QDir dir(folder);
    int skipped = 0;
    if (dir.exists()) {
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                            QDir::System,
                                                        QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& e : entries) {
            if (!e.isFile()) {
                ++skipped;
                continue;
            }
            // Loaded from the file's own bytes: loading by name would fall back to other
            // files of the folder ("zh_cn_old" would load "zh_cn.qm").
            QFile file(e.absoluteFilePath());
            // The size is tested first, so a file listed as over 64 MiB is not read into memory.
            if (e.size() > kMaxTranslationSize || !file.open(QIODevice::ReadOnly)) {
                ++skipped;
                continue;
            }
            const QByteArray data = file.readAll();
            auto* translator = new QTranslator(this);
            if (data.isEmpty() ||
                !translator->load(reinterpret_cast<const uchar*>(data.constData()), data.size(), folder)) {
                delete translator;
                ++skipped;
                continue;
            }
            // The code is the name up to the first dot: "de_de.qm" gives "de_de", while ".qm"
            // gives an empty code and is skipped.
            const QString code = e.fileName().section(QLatin1Char('.'), 0, 0);
            if (code.isEmpty()) {
                delete translator;
                ++skipped;
                continue;
            }
            // Two files may share a code, as "de.a.qm" and "de.b.qm" do; the later in name order
            // wins, and the earlier translator is deleted before its bytes are replaced.
            delete translators_.value(code, nullptr);
            translators_.insert(code, translator);
            translationData_.insert(code, data);  // the translator reads it in place
            QString display = displayNameOf(code);
            if (display.isEmpty())
                display = code;  // a translation that does not name its language
            codes_.insert(display, code);
            files_.insert(display, e.absoluteFilePath());
        }
    }
    if (skipped)
        qDebug() << "LanguageManager:" << skipped << "entries of" << folder << "are no translations, skipped";
    // Keeps codes_ from being empty, which initialize relies on when it calls firstKey.
    if (codes_.isEmpty())
        codes_.insert(QString::fromLatin1(kEnglishName), QStringLiteral("en_us"));
}

QString LanguageManager::displayNameOf(const QString& code) const
{
    // A code without a translator gives the English name; a translator without this text gives an
    // empty string, which loadTranslationFiles replaces by the code.
    QTranslator* t = translators_.value(code, nullptr);
    if (!t)
        return QString::fromLatin1(kEnglishName);
    return t->translate("LanguageManager", kEnglishName);
}

void LanguageManager::writeSetting(const QString& code)
{
    if (QSettings* s = shellContext().settings)
        s->setValue(QLatin1String(SettingsKey::LanguageCurrent), code);
}

void LanguageManager::initialize()
{
    loadTranslationFiles();
    QString code = QStringLiteral("system");
    if (QSettings* s = shellContext().settings)
        code = s->value(QLatin1String(SettingsKey::LanguageCurrent), QStringLiteral("system")).toString();
    if (code.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
        code = QStringLiteral("en_us");
    QString display = displayNameOf(code);
    // A stored code without a file comes out as English above; if English is not listed either,
    // the first display name in map order is taken.
    if (!codes_.contains(display))
        display = codes_.firstKey();
    removeCurrentTranslator();
    const QString chosenCode = codes_.value(display);
    installQtTranslator(chosenCode);  // before the program's own, which then takes precedence
    if (QTranslator* t = translators_.value(chosenCode, nullptr))
        QCoreApplication::installTranslator(t);
    current_ = display;
    writeSetting(chosenCode);
}

QStringList LanguageManager::languages() const
{
    return codes_.keys();
}

QString LanguageManager::currentLanguage() const
{
    return current_;
}

QString LanguageManager::currentLanguageCode() const
{
    return codes_.value(current_);
}

QString LanguageManager::currentLanguageFile() const
{
    return files_.value(current_);
}

void LanguageManager::setLanguage(const QString& displayName, bool notify)
{
    if (!codes_.contains(displayName))
        return;
    // removeCurrentTranslator finds the old translator through current_, so current_ may change
    // only afterwards.
    removeCurrentTranslator();
    installQtTranslator(codes_.value(displayName));
    if (QTranslator* t = translators_.value(codes_.value(displayName), nullptr))
        QCoreApplication::installTranslator(t);
    current_ = displayName;
    if (notify) {
        // current_ is already new when the signal goes out. With notify false the change is
        // neither announced nor stored; saveCurrentLanguage can store it later.
        emit LanguageChanged();
        writeSetting(codes_.value(displayName));
    }
}

void LanguageManager::saveCurrentLanguage()
{
    writeSetting(codes_.value(current_));
}

void LanguageManager::installQtTranslator(const QString& code)
{
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_);
        delete qtTranslator_;
        qtTranslator_ = nullptr;
    }
    auto* t = new QTranslator(this);
    // Looks for names such as qtbase_de.qm; if none loads, qtTranslator_ stays null.
    if (t->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        qtTranslator_ = t;
    } else {
        delete t;
    }
}

void LanguageManager::removeCurrentTranslator()
{
    if (current_.isEmpty())
        return;
    if (QTranslator* t = translators_.value(codes_.value(current_), nullptr))
        QCoreApplication::removeTranslator(t);
}
