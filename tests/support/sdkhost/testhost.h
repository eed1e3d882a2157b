#pragma once
// A module SDK host for tests: the shell's services (messages, settings, docks, shortcuts
// through shellContext()) and empty answers for the rest. Tests override what they use.
#include "app/shell/sdkhost/shellhost.h"

#include <QString>
#include <vector>

namespace testsupport {

struct TestHost : ShellHost {
    QWidget* mainWindow() override { return nullptr; }
    QWidget* captureForm() override { return nullptr; }
    bool beginRecord(const QString&) override { return false; }
    void endRecord() override {}
    void calibrate(void*) override {}
    QString openFile(const QString&) override { return {}; }
    void chooseCandidateActors(std::vector<zucore::EquipmentExt*>&, QWidget*) override {}
    QString currentLanguageFile() override { return {}; }
    QString currentLanguageCode() override { return QStringLiteral("en"); }
    AppCommChannel* appCommChannel() override { return nullptr; }
    int gyroType() override { return 2; }
    QString programVersion() override { return {}; }
    QString workDirectory() override { return {}; }
    QString commonAppDataPath() override { return {}; }
    void setFullScreen(bool) override {}
    bool isFullScreen() override { return false; }
    void addToolBar(QToolBar*) override {}
    void insertWidget(QWidget*) override {}
    void addSettingsPanel(ISettingsPanel*) override {}
    void removeSettingsPanel(ISettingsPanel*) override {}
    void connectNotifications(ZUApplication*) override {}
};

}  // namespace testsupport
