/*
 * Loads the bound address, the port and the language into members, shows them, and on saving
 * checks the input before storing and applying it. The device layer's own values come first; the
 * settings store is read only when that layer is absent. Showing the page can rebind as well, when
 * Wi-Fi is enabled and the bound address no longer belongs to this computer. Both routes turn the
 * number returned by HostBinding::bind into a message, mostly through reportBind, but each first
 * picks out the results that need a different wording or no box.
 */
#include "app/shell/dialogs/settingsgeneral.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/hostbinding.h"
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QSpacerItem>
#include <QStringList>

namespace {

// Reads the store at each call, so a changed Wi-Fi setting counts from the next showing or save;
// without a store the default applies.
bool wifiEnabled()
{
    QSettings* s = shellContext().settings;
    return s ? s->value(QLatin1String(SettingsKey::EnableWifi), SettingsDefault::EnableWifi).toBool()
             : SettingsDefault::EnableWifi;
}

// Like status below, drops the text when there is no GUI manager, so callers need no check of
// their own.
void box(const QString& text, int type)
{
    if (YTGuiManager* gui = shellContext().guiManager)
        gui->messageBox(text, type);
}

void status(const QString& text)
{
    if (YTGuiManager* gui = shellContext().guiManager)
        gui->showStatusMessage(text, 0, true, true);
}

}  // namespace

SettingsGeneral::SettingsGeneral(QWidget* parent)
    : SettingsPageTemplate(parent)
{
    setObjectName(QStringLiteral("SettingsGeneral"));
    auto* grid = new QGridLayout(this);
    langLabel_ = new QLabel(tr("Language:"), this);
    langLabel_->setObjectName(QStringLiteral("lang"));
    langList_ = new QComboBox(this);
    langList_->setObjectName(QStringLiteral("langList"));
    langList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* langRow = new QHBoxLayout;
    langRow->addWidget(langLabel_);
    langRow->addWidget(langList_, 1);

    group_ = new QGroupBox(tr("Sorbel Host Address"), this);
    group_->setObjectName(QStringLiteral("groupBox"));
    group_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* form = new QGridLayout(group_);
    addressLabel_ = new QLabel(tr("IP:"), group_);
    addressLabel_->setObjectName(QStringLiteral("label_Address"));
    address_ = new QLineEdit(group_);
    address_->setObjectName(QStringLiteral("lineEdit_Address"));
    portLabel_ = new QLabel(tr("Port:"), group_);
    portLabel_->setObjectName(QStringLiteral("label_Port"));
    port_ = new QLineEdit(group_);
    port_->setObjectName(QStringLiteral("lineEdit_Port"));
    // Digits only while typing; save checks the range again.
    port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), port_));
    form->addWidget(addressLabel_, 0, 0);
    form->addWidget(address_, 0, 1);
    form->addWidget(portLabel_, 1, 0);
    form->addWidget(port_, 1, 1);

    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    grid->addLayout(langRow, 1, 1);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    grid->addWidget(group_, 3, 1);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    // The side columns and the middle one share the width about 1:3:1, so on a page 500 pixels
    // wide the fields get roughly 300, minimum sizes and spacing aside.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(3, 1);
    // The bottom spacer takes three parts of the spare height against one for each of the other
    // stretched rows, which keeps the content above the middle.
    grid->setRowStretch(4, 3);

    // Must run before refresh, which shows the members and not the settings.
    readCurrentValues();
    refresh();
}

QString SettingsGeneral::title() const
{
    return tr("General");
}

void SettingsGeneral::readCurrentValues()
{
    if (HostBinding* b = shellContext().hostBinding) {
        boundAddress_ = b->hostIp();
        boundPort_ = b->hostPort();
    } else if (QSettings* s = shellContext().settings) {
        // No device layer (yet): the stored values.
        boundAddress_ = s->value(QLatin1String(SettingsKey::SorbelHostAddress)).toString().trimmed();
        unsigned short port = 0;
        const QString stored = s->value(QLatin1String(SettingsKey::SorbelHostPort)).toString();
        // Stored text that is no valid port, such as "70000" or "abc", is replaced by the default.
        // An invalid address is emptied below, and save accepts an empty address.
        boundPort_ = parsePort(stored, &port) ? port : int(SettingsDefault::SorbelHostPort);
        if (!isDottedIpv4(boundAddress_))
            boundAddress_.clear();
    } else {
        boundPort_ = int(SettingsDefault::SorbelHostPort);
    }
    // This is the language save compares the list with, to tell whether the user chose another
    // one.
    if (LanguageManager* lm = shellContext().languageManager)
        language_ = lm->currentLanguage();
}

void SettingsGeneral::refresh()
{
    address_->setText(boundAddress_);
    port_->setText(QString::number(boundPort_));
    langLabel_->show();
    langList_->show();
    langList_->clear();
    if (LanguageManager* lm = shellContext().languageManager) {
        langList_->addItems(lm->languages());
        // A current language that is not in the list leaves no selection, and save then does not
        // touch the language.
        langList_->setCurrentIndex(langList_->findText(lm->currentLanguage(), Qt::MatchExactly));
    }
}

bool SettingsGeneral::isDottedIpv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

// The limit of five characters keeps the number at 99999 or below, so the conversion cannot
// overflow before the range check. "65535" passes, "65536" and "0" fail, and "00080" gives 80. On
// failure the target is left unchanged; a null target is allowed when only the check is wanted.
bool SettingsGeneral::parsePort(const QString& text, unsigned short* port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    if (port)
        *port = static_cast<unsigned short>(value);
    return true;
}

// Qt also sends show events when a minimised window is restored, so the address check can run more
// than once for one opening of the page.
void SettingsGeneral::showEvent(QShowEvent* event)
{
    SettingsPageTemplate::showEvent(event);
    rebindWhenShown();
}

void SettingsGeneral::rebindWhenShown()
{
    if (!wifiEnabled())
        return;
    HostBinding* b = shellContext().hostBinding;
    if (!b)
        return;
    const QString ip = b->hostIp();
    const unsigned short port = b->hostPort();
    // Remembered before binding, because it decides whether the message speaks of a new address or
    // a changed one.
    const bool wasNull = ip.isEmpty() || port == 0;
    // An address that still belongs to this computer is kept, so merely opening the page does not
    // disturb a working binding.
    if (!wasNull && b->isLocalIpAddress(ip))
        return;
    // Passed in empty, so no particular address is requested; after result 2 it holds the one that
    // was picked.
    QString chosen;
    const int result = b->bind(chosen, port);
    if (result == 3)  // no box on every opening: the device layer waits for an address by itself
        status(tr("No network address: network hubs are found once this computer has one."));
    else
        reportBind(result, wasNull);
    // The field follows the new binding; otherwise the next save would submit the address that has
    // just been given up.
    if (result == 2)
        address_->setText(chosen);
    else if (result == 3)
        address_->clear();
}

// Results 1 and 2 go to the status bar, 3 and 4 open a box, and any other number is silent. The
// flag affects only the wording of result 2, which save reports itself, so that choice matters
// just for rebinding on show. Result 3 arrives here only from save, and only when the user had
// entered an address.
void SettingsGeneral::reportBind(int result, bool wasNull)
{
    switch (result) {
    case 1:
        status(tr("Net address changed!"));
        break;
    case 2:
        status(wasNull ? tr("A new net address is configured!") : tr("Net address changed!"));
        break;
    case 3:
        box(tr("There's no available net address! Please check your network settings."), 2);
        break;
    case 4:
        box(tr("Net address bind failed! Maybe another software used the same port."), 0);
        break;
    default:
        break;
    }
}

bool SettingsGeneral::save()
{
    // Validated first, so a refused value never reaches the store.
    unsigned short port = 0;
    if (!parsePort(port_->text(), &port)) {
        box(tr("Port is not valid! Please input a number from 1 to 65535."), 3);
        return false;
    }
    const QString address = address_->text().trimmed();
    HostBinding* b = shellContext().hostBinding;
    // Without a device layer nothing is bound: checked as with Wi-Fi off.
    const bool wifi = wifiEnabled() && b;
    // An empty address lets the device layer bind the first address that appears, as at start.
    const bool valid = address.isEmpty() || (wifi ? b->isLocalIpAddress(address) : isDottedIpv4(address));
    if (!valid) {
        box(tr("IP address is not valid! Please find a valid IP address and try again!"), 3);
        return false;
    }
    // Stored before binding, so the entered values are kept even if the bind below fails.
    if (QSettings* s = shellContext().settings) {
        s->setValue(QLatin1String(SettingsKey::SorbelHostAddress), address);
        // Written from the parsed number, so "00080" is stored as "80".
        s->setValue(QLatin1String(SettingsKey::SorbelHostPort), QString::number(port));
    }
    if (wifi) {
        // A copy goes into the call, so the test for an empty address below still sees what the
        // user entered.
        QString bound = address;
        const int result = b->bind(bound, port);
        if (result == 2)
            status(tr("A new net address is configured!"));
        else if (result == 3 && address.isEmpty())  // asked for: the device layer waits for one
            status(tr("No network address: network hubs are found once this computer has one."));
        else
            reportBind(result, false);
    }
    LanguageManager* lm = shellContext().languageManager;
    // Reached whatever the bind returned, so a network problem does not hold back a language
    // change. The index test skips a list without a selection.
    if (lm && langList_->currentIndex() >= 0 && langList_->currentText() != language_) {
        lm->setLanguage(langList_->currentText(), true);
        // Comes after setLanguage, since it saves whichever language is current.
        lm->saveCurrentLanguage();
        language_ = langList_->currentText();
        if (YTStatusBar* bar = shellContext().statusBar)
            bar->message(tr("Language changed"), true, true);
    }
    return true;
}
