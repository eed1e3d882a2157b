/*
 * Declares one class that is both the module and its settings panel, so registering the page
 * passes the module itself. It owns the page and the server from initialize() to shutdown().
 */
#pragma once
// The feature module of the data server and its "Data Server" settings page.
#include <QCoreApplication>
#include <QPointer>

#include "zusdk/imodule.h"
#include "zusdk/zuuimanager.h"

class DataServerSettingsPanel;
class ZuDataServer;

class dataservermodule : public zusdk::IModule, public ISettingsPanel
{
    Q_DECLARE_TR_FUNCTIONS(dataservermodule)
public:
    // Used when the stored port is missing or outside 1 to 65535.
    static constexpr int kDefaultCmdPort = 8013;
    static constexpr int kDefaultDataPort = 8012;

    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    QWidget* widget() override;
    void loadSettings() override;
    void closeWidget() override;
    bool applySettings() override;
    QString title() override;

    // Null before initialize() and after shutdown().
    ZuDataServer* server() const { return m_server; }
    DataServerSettingsPanel* page() const;

private:
    void startServer(int cmdPort, int dataPort);

    ZUApplication* m_app = nullptr;
    QPointer<DataServerSettingsPanel> m_page;
    ZuDataServer* m_server = nullptr;
};

// The module table's factory.
zusdk::IModule* createDataServerModule();
