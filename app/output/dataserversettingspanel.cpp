#include "app/output/dataserversettingspanel.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include "ui_dataserversettingspanel.h"

namespace dataserver_page {

bool validPort(const QLineEdit* edit)
{
    bool ok = false;
    const int port = edit->text().trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

}  // namespace dataserver_page

using namespace dataserver_page;

DataServerSettingsPanel::DataServerSettingsPanel(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::DataServerSettingsPanel)
{
    m_ui->setupUi(this);
    m_ui->lineEdit_cmd_port->setValidator(new QIntValidator(1, 65535, m_ui->lineEdit_cmd_port));
    m_ui->lineEdit_data_port->setValidator(new QIntValidator(1, 65535, m_ui->lineEdit_data_port));
    connect(m_ui->checkBox_enable, &QCheckBox::toggled, this, &DataServerSettingsPanel::updateEnabled);
    updateEnabled(m_ui->checkBox_enable->isChecked());
}

DataServerSettingsPanel::~DataServerSettingsPanel() = default;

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
    updateEnabled(on);
}

void DataServerSettingsPanel::retranslate()
{
    m_ui->retranslateUi(this);
}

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

void DataServerSettingsPanel::updateEnabled(bool on)
{
    m_ui->lineEdit_cmd_port->setEnabled(on);
    m_ui->lineEdit_data_port->setEnabled(on);
    m_ui->label->setEnabled(on);
    m_ui->label_2->setEnabled(on);
}
