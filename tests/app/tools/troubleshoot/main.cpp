#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--gtest_list_tests"))
            listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    for (const char* sub : {"home", "config", "data", "tmp"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", (root.path() + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    qputenv("TMPDIR", (root.path() + "/tmp").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.path() + "/config");
    QCoreApplication::setOrganizationName(QStringLiteral("VexoTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TroubleShootTest"));
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    return RUN_ALL_TESTS();
}
