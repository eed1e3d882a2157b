/*
 * Asks for a network name and password and keeps both as UTF-8 bytes once OK is accepted. The
 * destructor wipes the password through clearPassword().
 */
#include "app/workspace/otherssidlg.h"

#include "app/shell/feedback/prompts.h"
#include "ui_otherssidlg.h"

#include <QCoreApplication>
#include <QLineEdit>

otherssidlg::otherssidlg(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::otherssidlg)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
}

otherssidlg::~otherssidlg()
{
    clearPassword();
    delete ui_;
}

void otherssidlg::clearPassword()
{
    // Overwritten before clearing, because clear() alone would drop the buffer with the old bytes
    // still in it.
    password_.fill('\0');
    password_.clear();
    ui_->passwordlineedit->clear();
}

void otherssidlg::on_pushButton_ok_clicked()
{
    const QString ssid = ui_->ssidlineEdit->text();
    // An empty name keeps the dialog open. The password is not checked, so an empty one is
    // accepted.
    if (ssid.isEmpty()) {
        PromptRequest request;
        request.kind = PromptKind::Message;
        request.parent = this;
        request.icon = QMessageBox::Information;
        request.title = QCoreApplication::translate("QObject", "Information");
        request.text = tr("Please input SSID name");
        Prompts::ask(request);
        return;
    }
    ssid_ = ssid.toUtf8();
    password_ = ui_->passwordlineedit->text().toUtf8();
    // The password now stays in password_ alone, and the field is blank if the dialog is shown
    // again.
    ui_->passwordlineedit->clear();
    accept();
}

void otherssidlg::on_pushButton_2_clicked()
{
    reject();
}

void otherssidlg::on_checkBox_clicked(bool checked)
{
    ui_->passwordlineedit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}
