/*
 * Takes a router's password from the user and holds it in password_ until clearPassword() or the
 * destructor wipes it. Connect moves the field's text there before accepting, so the caller reads
 * it after exec().
 */
#include "app/workspace/ssidpassworddlg.h"

#include "ui_ssidpassworddlg.h"

#include <QLineEdit>

SSIDPasswordDlg::SSIDPasswordDlg(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::SSIDPasswordDlg)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    connect(ui_->lineEdit, &QLineEdit::textChanged, this, &SSIDPasswordDlg::onedittextChanged);
}

SSIDPasswordDlg::~SSIDPasswordDlg()
{
    // Must precede the delete: it empties the line edit, whose textChanged signal runs
    // onedittextChanged(), and both use ui_.
    clearPassword();
    delete ui_;
}

void SSIDPasswordDlg::clearPassword()
{
    // Overwrites the bytes first, since clear() just lets go of the buffer.
    password_.fill('\0');
    password_.clear();
    ui_->lineEdit->clear();
}

void SSIDPasswordDlg::on_pushButton_connect_clicked()
{
    password_ = ui_->lineEdit->text().toUtf8();
    ui_->lineEdit->clear();
    accept();
}

void SSIDPasswordDlg::on_pushButton_cancel_clicked()
{
    close();
}

void SSIDPasswordDlg::onedittextChanged(const QString& text)
{
    ui_->pushButton_connect->setEnabled(!text.isEmpty());
}

void SSIDPasswordDlg::on_checkBox_clicked(bool checked)
{
    ui_->lineEdit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}
