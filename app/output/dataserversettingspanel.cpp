/*
 * Edits the data server's settings (an on/off box, two ports and a listen address) and shows two
 * messages below them: a failed open and a count of refused connections. The form supplies the box
 * and the port edits, and the constructor adds the rest to the same grid. Setters and getters pass
 * values through without refusing bad ones; validationError is the separate check to make before
 * the values are used. While the page is visible, a timer pulls the refused count from a callback
 * the owner installs.
 */
#include "app/output/dataserversettingspanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "ui_dataserversettingspanel.h"

namespace dataserver_page {

// The edit's validator lets an unfinished text such as an empty one stand, and setText does not
// enforce it, so the number is checked again here. Letters or nothing leave ok false; "0" and
// "65536" parse but fail the range.
bool validPort(const QLineEdit* edit)
{
    bool ok = false;
    const int port = edit->text().trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

}  // namespace dataserver_page

using namespace dataserver_page;

const char DataServerSettingsPanel::kLoopback[] = "127.0.0.1";
const char DataServerSettingsPanel::kAllInterfaces[] = "0.0.0.0";

DataServerSettingsPanel::DataServerSettingsPanel(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::DataServerSettingsPanel)
{
    // Has to come first: the port edits, the check box and the grid used below exist only after
    // it.
    m_ui->setupUi(this);
    m_ui->lineEdit_cmd_port->setValidator(new QIntValidator(1, 65535, m_ui->lineEdit_cmd_port));
    m_ui->lineEdit_data_port->setValidator(new QIntValidator(1, 65535, m_ui->lineEdit_data_port));
    // Where clients may come from: this computer unless the user opens it to the network.
    m_listenLabel = new QLabel(this);
    m_listen = new QComboBox(this);
    m_listen->setObjectName(QStringLiteral("comboBox_listen"));
    // The address is kept as item data and the visible text is left empty until retranslate fills
    // it, so a language change never alters the value. The order is fixed: retranslate and
    // setListenAddress count on loopback at index 0 and all interfaces at index 1.
    m_listen->addItem(QString(), QString::fromLatin1(kLoopback));
    m_listen->addItem(QString(), QString::fromLatin1(kAllInterfaces));
    // Rows 4 to 6 of the form's grid are taken by the widgets added here; a form change that uses
    // those rows would overlap them.
    m_ui->gridLayout->addWidget(m_listenLabel, 4, 0);
    m_ui->gridLayout->addWidget(m_listen, 4, 1);
    m_openError = new QLabel(this);
    m_openError->setObjectName(QStringLiteral("label_open_error"));
    m_openError->setWordWrap(true);
    m_openError->setStyleSheet(QStringLiteral("color: #e04040;"));
    m_openError->hide();
    m_ui->gridLayout->addWidget(m_openError, 5, 0, 1, 2);
    m_refused = new QLabel(this);
    m_refused->setObjectName(QStringLiteral("label_refused"));
    m_refused->setWordWrap(true);
    m_refused->hide();
    m_ui->gridLayout->addWidget(m_refused, 6, 0, 1, 2);
    m_refusedTimer = new QTimer(this);
    m_refusedTimer->setInterval(1000);
    connect(m_refusedTimer, &QTimer::timeout, this, &DataServerSettingsPanel::readRefused);
    connect(m_ui->checkBox_enable, &QCheckBox::toggled, this, &DataServerSettingsPanel::updateEnabled);
    // Needs every widget above to exist, because it names both combo items and ends by rewriting
    // the refused label.
    retranslate();
    // toggled fires only on a change, so the starting state of the box has to be applied by hand.
    updateEnabled(m_ui->checkBox_enable->isChecked());
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
DataServerSettingsPanel::~DataServerSettingsPanel() = default;

// There is no range check: a text of 70000 set from code comes back as 70000, and it is
// validationError that rejects it.
int DataServerSettingsPanel::cmdPort() const
{
    return m_ui->lineEdit_cmd_port->text().toInt();
}

int DataServerSettingsPanel::dataPort() const
{
    return m_ui->lineEdit_data_port->text().toInt();
}

void DataServerSettingsPanel::setCmdPort(int port)
{
    m_ui->lineEdit_cmd_port->setText(QString::number(port));
}

void DataServerSettingsPanel::setDataPort(int port)
{
    m_ui->lineEdit_data_port->setText(QString::number(port));
}

bool DataServerSettingsPanel::isServerEnabled() const
{
    return m_ui->checkBox_enable->isChecked();
}

void DataServerSettingsPanel::setServerEnabled(bool on)
{
    m_ui->checkBox_enable->setChecked(on);
    // setChecked emits nothing when the box already has this state, so the fields are brought into
    // line directly. On a real change this runs a second time with the same result.
    updateEnabled(on);
}

void DataServerSettingsPanel::retranslate()
{
    m_ui->retranslateUi(this);
    m_listenLabel->setText(tr("Listen on:"));
    m_listen->setItemText(0, tr("This computer only (127.0.0.1)"));
    m_listen->setItemText(1, tr("All network interfaces"));
    m_listen->setToolTip(tr("Other computers can reach the data server, and ask it to zero out actors, only when it "
                            "listens on all network interfaces."));
    // Builds the sentence again in the new language around the count last shown.
    setRefusedClients(m_refusedCount);
}

QString DataServerSettingsPanel::listenAddress() const
{
    return m_listen->currentData().toString();
}

void DataServerSettingsPanel::setListenAddress(const QString& address)
{
    const QString a = address.trimmed();
    while (m_listen->count() > 2)
        m_listen->removeItem(2);
    // An empty address counts as loopback, so a missing setting does not open the server to the
    // network.
    if (a.isEmpty() || a == QLatin1String(kLoopback)) {
        m_listen->setCurrentIndex(0);
    } else if (a == QLatin1String(kAllInterfaces)) {
        m_listen->setCurrentIndex(1);
    } else {
        // An address set in the settings by hand stays as it is until the user chooses.
        m_listen->addItem(tr("%1 (from the settings)").arg(a), a);
        m_listen->setCurrentIndex(2);
    }
}

void DataServerSettingsPanel::setOpenError(const QString& text)
{
    m_openError->setText(text);
    m_openError->setVisible(!text.isEmpty());
}

void DataServerSettingsPanel::setRefusedCounter(std::function<uint64_t()> counter)
{
    m_refusedCounter = std::move(counter);
    // Shows the new counter's value at once. An empty function changes nothing, and the last count
    // stays on the label.
    readRefused();
}

void DataServerSettingsPanel::setRefusedClients(uint64_t count)
{
    m_refusedCount = count;
    m_refused->setText(tr("Connections refused because every place was taken by a client at work: %1").arg(count));
    m_refused->setVisible(count > 0);
}

void DataServerSettingsPanel::readRefused()
{
    if (m_refusedCounter)
        setRefusedClients(m_refusedCounter());
}

void DataServerSettingsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first tick is a second away, so the count is refreshed before the timer starts.
    readRefused();
    m_refusedTimer->start();
}

void DataServerSettingsPanel::hideEvent(QHideEvent* event)
{
    // The counter is not called by the timer while the page is hidden.
    m_refusedTimer->stop();
    QWidget::hideEvent(event);
}

// The ports are compared only after both have passed on their own; two empty edits both read as 0
// and would otherwise be reported as duplicates. With 7003 in both edits the last check answers.
// The enable box plays no part, so a bad port is reported even with the server switched off.
QString DataServerSettingsPanel::validationError() const
{
    if (!validPort(m_ui->lineEdit_cmd_port))
        return tr("Command port is invalid.");
    if (!validPort(m_ui->lineEdit_data_port))
        return tr("Data stream port is invalid.");
    if (cmdPort() == dataPort())
        return tr("Duplicated port numbers!");
    return {};
}

QCheckBox* DataServerSettingsPanel::enableBox() const
{
    return m_ui->checkBox_enable;
}

QLineEdit* DataServerSettingsPanel::cmdPortEdit() const
{
    return m_ui->lineEdit_cmd_port;
}

QLineEdit* DataServerSettingsPanel::dataPortEdit() const
{
    return m_ui->lineEdit_data_port;
}

// Leaves the check box itself usable, or the page could not be switched on again.
void DataServerSettingsPanel::updateEnabled(bool on)
{
    m_ui->lineEdit_cmd_port->setEnabled(on);
    m_ui->lineEdit_data_port->setEnabled(on);
    m_ui->label->setEnabled(on);
    m_ui->label_2->setEnabled(on);
    if (m_listen) {
        m_listen->setEnabled(on);
        m_listenLabel->setEnabled(on);
    }
}
