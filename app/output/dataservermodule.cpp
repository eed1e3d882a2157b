/*
 * Runs the data server as a feature module and acts as its own settings panel. Settings flow from
 * storage to the page in loadSettings() and from the page back to storage in applySettings(); the
 * ports are then handed to startServer(), while the listen address is read from storage there.
 * Server signals come back to the page, to switch its controls and to show a failed start. The
 * page exists from initialize() to shutdown(), independent of the dialog.
 */
#include "app/output/dataservermodule.h"

#include <QDebug>

#include "app/output/broadcastsettingspanel.h"
#include "app/output/dataserversettingspanel.h"
#include "app/output/zudataserver.h"
#include "external/streamrelay/streamrelay_ext.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zusettings.h"

namespace dataserver_settings {

const char kEnableKey[] = "dataservermodule/enable";
const char kCmdPortKey[] = "dataservermodule/cmdport";
const char kDataPortKey[] = "dataservermodule/dataport";
const char kListenAddressKey[] = "dataservermodule/listenAddress";
// The loopback address: with no other address stored, only programs on this computer can connect.
const char kDefaultListenAddress[] = "127.0.0.1";

// Returns a usable port in every case. The variable starts as the fallback, and a stored number
// outside 1 to 65535 is logged and replaced: 70000 under the command port key yields 8013. The
// stored value itself is not corrected.
int storedPort(const char* key, int fallback)
{
    int port = fallback;
    ZUSettings().getInt(key, &port);
    if (port < 1 || port > 65535) {
        qDebug() << "data server:" << key << "holds" << port << "; using" << fallback;
        port = fallback;
    }
    return port;
}

}  // namespace dataserver_settings

using namespace dataserver_settings;

bool dataservermodule::initialize(ZUApplication* app)
{
    m_app = app;
    // Created before the module registers itself, since widget() hands out this pointer.
    m_page = new DataServerSettingsPanel;
    if (app && app->uiManager())
        app->uiManager()->addSettingsPanel(this);
    m_server = new ZuDataServer;
    m_page->setRefusedCounter([] {
        BDSCounters c;
        BDSGetCounters(&c);
        return c.refusedClients;
    });
    // With the page as receiver or context object, Qt drops these connections when the page is
    // destroyed, so the handlers never run against a deleted page.
    QObject::connect(m_server, &ZuDataServer::signalOnBeginOperation, m_page.data(), &QWidget::setDisabled);
    QObject::connect(m_server, &ZuDataServer::signalOnEndOperation, m_page.data(), &QWidget::setEnabled);
    QObject::connect(m_server, &ZuDataServer::signalOpenFailed, m_page.data(), [this](int port) {
        qDebug() << "data server: could not open port" << port;
        // The message stays, in the status bar and on the page, until the server starts.
        const QString text = tr("Data server: port %1 could not be opened.").arg(port);
        if (m_page)
            m_page->setOpenError(text + QLatin1Char(' ') +
                tr("The data server is not running; choose another port or close the program "
                   "that holds it."));
        if (ZUApplication* sdk = ZUApplication::instance())
            if (ZUUIManager* ui = sdk->uiManager())
                ui->showStatusMessage(text, 2, false, false);
    });
    // Has to come before the check below, which takes the switch and both ports from the page's
    // controls.
    loadSettings();
    if (m_page->isServerEnabled())
        startServer(m_page->cmdPort(), m_page->dataPort());
    return true;
}

void dataservermodule::shutdown()
{
    // The page goes first, which also ends the server's connections to it. The QPointer then turns
    // null by itself, while the raw server pointer must be reset by hand.
    delete m_page;
    delete m_server;
    m_server = nullptr;
    if (m_app && m_app->uiManager())
        m_app->uiManager()->removeSettingsPanel(this);
}

void dataservermodule::release()
{
    delete this;
}

DataServerSettingsPanel* dataservermodule::page() const
{
    return m_page.data();
}

QWidget* dataservermodule::widget()
{
    return m_page;
}

void dataservermodule::loadSettings()
{
    if (!m_page)
        return;
    // The server counts as enabled unless the settings say otherwise.
    bool enable = true;
    ZUSettings().getBool(kEnableKey, &enable);
    m_page->setServerEnabled(enable);
    m_page->setCmdPort(storedPort(kCmdPortKey, kDefaultCmdPort));
    m_page->setDataPort(storedPort(kDataPortKey, kDefaultDataPort));
    QString address = kDefaultListenAddress;
    ZUSettings().getString(kListenAddressKey, &address);
    m_page->setListenAddress(address);
    m_page->retranslate();
}

// Nothing to free: the page is kept for the next opening of the dialog and deleted in shutdown().
void dataservermodule::closeWidget() {}

// Checks the page, stores its values and restarts the server only if something relevant changed.
// An invalid page shows its error and returns false before anything is stored; without a page or
// server there is nothing to apply, which counts as success.
bool dataservermodule::applySettings()
{
    if (!m_page || !m_server)
        return true;
    const QString error = m_page->validationError();
    if (!error.isEmpty()) {
        broadcast::showError(error);
        return false;
    }
    const bool enable = m_page->isServerEnabled();
    const int cmdPort = m_page->cmdPort();
    const int dataPort = m_page->dataPort();
    const QString address = m_page->listenAddress();
    ZUSettings s;
    QString oldAddress = kDefaultListenAddress;
    // Read before the new address is stored, because the comparison below needs the previous one.
    s.getString(kListenAddressKey, &oldAddress);
    s.setBool(kEnableKey, enable);
    s.setInt(kCmdPortKey, cmdPort);
    s.setInt(kDataPortKey, dataPort);
    // Must be stored before startServer() runs, which takes the address from the settings and not
    // as an argument.
    s.setString(kListenAddressKey, address);
    m_server->waitForTasks();
    if (enable) {
        // Leaves a running server with the same ports and address alone, so confirming the dialog
        // doesn't cut off its clients. Changing the command port from 8013 to 9013 leads to a stop
        // and a new start; a server that isn't running is started even with unchanged values.
        if (m_server->running() && m_server->cmdPort() == cmdPort && m_server->dataPort() == dataPort &&
            oldAddress.trimmed() == address)
            return true;
        if (m_server->running())
            m_server->stop();
        startServer(cmdPort, dataPort);
    } else {
        // No start follows on this path to clear an earlier failure message, so it is cleared
        // here.
        m_page->setOpenError(QString());
        if (m_server->running())
            m_server->stop();
    }
    return true;
}

QString dataservermodule::title()
{
    return tr("Data Server");
}

// Sets the listen address before starting the server. A nonzero result means the address was
// refused; the loopback default is then used for this run, and the stored text stays as it was.
void dataservermodule::startServer(int cmdPort, int dataPort)
{
    QString address = kDefaultListenAddress;
    ZUSettings().getString(kListenAddressKey, &address);
    if (BDSSetListenAddress(address.trimmed().toLatin1().constData()) != 0) {
        qDebug() << "data server: listen address" << address << "is no numeric address; using" << kDefaultListenAddress;
        BDSSetListenAddress(kDefaultListenAddress);
    }
    if (m_page)
        m_page->setOpenError(QString());  // a failure of this start says so again
    m_server->start(cmdPort, dataPort);
}

zusdk::IModule* createDataServerModule()
{
    return new dataservermodule;
}
