#pragma once
// The shell context as the program wires it for the settings dialog: a settings store in
// the test's home, a main window with its status bar, a YTGuiManager whose boxes a prompt
// responder answers, and a scripted device-layer address.
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/hostbinding.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "tests/support/prompts/promptresponder.h"
#include "tests/support/shell/shellfixture.h"
#include "zusdk/zuuimanager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

namespace dialogstest {

constexpr int kOk = QMessageBox::Ok;
// The General page's refusal of an address.
inline QString badAddressText()
{
    return QStringLiteral("IP address is not valid! Please find a valid IP address and try again!");
}

// Starts the solver library once per test program, as the application does.
void startSolverServices();

// The device layer's address, scripted: a set of local addresses and the next result.
class ScriptedBinding : public HostBinding
{
public:
    QString ip;
    unsigned short port = 0;
    QSet<QString> local{QStringLiteral("10.213.0.1"), QStringLiteral("10.213.0.2")};
    int result = 1;
    QString chosen = QStringLiteral("10.213.0.2");
    QList<QPair<QString, unsigned short>> binds;

    QString hostIp() const override { return ip; }
    unsigned short hostPort() const override { return port; }
    int bind(QString& address, unsigned short p) override
    {
        binds.append({address, p});
        if (result == 3)
            return result;
        if (address.isEmpty())
            address = chosen;
        if (result != 4) {
            ip = address;
            port = p;
        }
        return result;
    }
    bool isLocalIpAddress(const QString& address) const override { return local.contains(address); }
};

// A module page: a line edit that loadSettings fills with "loaded". `keep`: one widget for
// the panel's life (else it is made on request and deleted by closeWidget).
class TestPanel : public ISettingsPanel
{
public:
    TestPanel(const QString& name, bool keep)
        : name_(name)
        , keep_(keep)
    {}
    ~TestPanel() override { delete edit; }

    QWidget* widget() override
    {
        if (!edit)
            edit = new QLineEdit;
        return edit;
    }
    void loadSettings() override
    {
        ++loads;
        if (edit)
            edit->setText(QStringLiteral("loaded"));
    }
    void closeWidget() override
    {
        ++closes;
        if (!keep_)
            delete edit.data();
    }
    bool applySettings() override
    {
        ++applies;
        return accepts;
    }
    QString title() override { return name_; }

    QPointer<QLineEdit> edit;
    bool accepts = true;
    int loads = 0;
    int applies = 0;
    int closes = 0;

private:
    QString name_;
    bool keep_;
};

// Catches what a dialog hands to the desktop instead of starting a browser.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class DialogsFixture : public vstest::ShellFixture
{
protected:
    static void SetUpTestSuite() { startSolverServices(); }

    void SetUp() override
    {
        binding.ip = QStringLiteral("10.213.0.1");
        binding.port = 7009;
        ShellFixture::SetUp();
    }
    void wire(ShellContext& context) override { context.hostBinding = &binding; }

    // The status texts shown so far.
    QString statusLog() const { return bar->htmlLog(); }

    ScriptedBinding binding;
};

}  // namespace dialogstest
