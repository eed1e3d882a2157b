#pragma once

#include <QSettings>
#include <QString>

// Keys of the settings store and their defaults.
namespace SettingsKey {
constexpr const char* VersionSorbel = "Version/Sorbel";
constexpr const char* SorbelHostPort = "Settings/General/SorbelHostPort";
constexpr const char* SorbelHostAddress = "Settings/General/SorbelHostAddress";
constexpr const char* EnableWifi = "Settings/General/EnableWifi";
constexpr const char* GyroType = "Settings/Advanced/gyroType";
constexpr const char* FingerConstrain = "Settings/Advanced/fingerConstrain";
constexpr const char* ContactOptLevel = "Settings/Advanced/contactOptLevel";
// Eight hexadecimal digits: the bytes written into every firmware key the hub hands out.
constexpr const char* FirmwareKeyBytes = "Settings/Advanced/firmwareKeyBytes";
constexpr const char* Displacement = "Settings/OutputFormat/Displacement";
constexpr const char* Rotation = "Settings/OutputFormat/Rotation";
constexpr const char* Reference = "Settings/OutputFormat/Reference";
constexpr const char* CalcQuaternion = "Settings/OutputFormat/CalcQuaternion";
constexpr const char* CalcAcceleration = "Settings/OutputFormat/CalcAcceleration";
constexpr const char* CalcGyro = "Settings/OutputFormat/CalcGyro";
constexpr const char* Freq = "Settings/OutputFormat/Freq";
constexpr const char* EnableWelcomeShow = "UILayout3/EnableWelcomeShow";
constexpr const char* EnableWizardShow = "UILayout3/EnableWizardShow";
constexpr const char* LanguageCurrent = "UserTrack/Languagecurrentlang";
// Groups.
constexpr const char* SettingsGroup = "Settings/";
constexpr const char* LayoutGroup = "UILayout3/";
constexpr const char* ModulesGroup = "Modules/";
}  // namespace SettingsKey

namespace SettingsDefault {
constexpr unsigned SorbelHostPort = 7009;
constexpr bool EnableWifi = true;
constexpr int GyroType = 2;
constexpr bool FingerConstrain = true;
constexpr int ContactOptLevel = 2;
// The device codec's built-in bytes.
constexpr const char* FirmwareKeyBytes = "5A3C96E1";
constexpr bool Displacement = true;
constexpr int Rotation = 1;
constexpr bool Reference = false;
constexpr int CalcQuaternion = 0;
constexpr int CalcAcceleration = 0;
constexpr int CalcGyro = 0;
constexpr int Freq = 1;
constexpr bool EnableWelcomeShow = true;
constexpr bool EnableWizardShow = true;
}  // namespace SettingsDefault

// The program's settings store: native format, user scope, organisation "Tavrel",
// application "Vexo". Every instance addresses the same store.
class YTSettings : public QSettings
{
    Q_OBJECT
public:
    explicit YTSettings(QObject* parent = nullptr);

    // Typed reads; a null key reads as the null string. The default is returned when the
    // key is absent and, for the numbers, when the stored value does not convert.
    bool boolValue(const char* key, bool defaultValue) const;
    int intValue(const char* key, int defaultValue) const;
    unsigned uintValue(const char* key, unsigned defaultValue) const;
    QString stringValue(const char* key, const QString& defaultValue = QString()) const;
};
