#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QTranslator;

// Finds the translation files in "lang" beside the program, names each language in its
// own words, installs the chosen one and keeps the choice in the settings store.
class LanguageManager : public QObject
{
    Q_OBJECT
public:
    // `langFolder` empty: the folder "lang" in the application's directory.
    explicit LanguageManager(QObject* parent = nullptr, const QString& langFolder = QString());
    ~LanguageManager() override;

    void initialize();
    QStringList languages() const;
    QString currentLanguage() const;
    QString currentLanguageCode() const;
    QString currentLanguageFile() const;
    void setLanguage(const QString& displayName, bool notify);
    void saveCurrentLanguage();
    void removeCurrentTranslator();

    // Display name of the language whose own name the files give for this source text.
    static constexpr const char* kEnglishName = QT_TRANSLATE_NOOP("LanguageManager", "English (United States)");

signals:
    void LanguageChanged();

private:
    void loadTranslationFiles();
    QString displayNameOf(const QString& code) const;
    void writeSetting(const QString& code);
    // Qt's own texts (file dialogs, edit menus) in the language of `code`, where the
    // system's Qt translations have it.
    void installQtTranslator(const QString& code);

    QString folder_;
    QMap<QString, QString> codes_;             // display name -> code
    QMap<QString, QTranslator*> translators_;  // code -> translator (children)
    QMap<QString, QString> files_;             // display name -> absolute path
    QMap<QString, QByteArray> translationData_;  // code -> the file's bytes
    QTranslator* qtTranslator_ = nullptr;
    QString current_;
};
