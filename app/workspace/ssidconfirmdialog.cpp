#include "app/workspace/ssidconfirmdialog.h"

#include "ui_ssidconfirmdialog.h"

SSIDConfirmDialog::SSIDConfirmDialog(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::SSIDConfirmDialog)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
}

SSIDConfirmDialog::~SSIDConfirmDialog()
{
    delete ui_;
}

void SSIDConfirmDialog::on_pushButton_clicked()
{
    accept();
}
