#include "app/workspace/ssidconfirmdialog.h"

#include "app/workspace/labelfit.h"
#include "ui_ssidconfirmdialog.h"

SSIDConfirmDialog::SSIDConfirmDialog(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::SSIDConfirmDialog)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    // The text lies in the picture's plain panel; a longer translation takes a smaller size.
    labelfit::fit(ui_->label_info, 8, 4);
}

SSIDConfirmDialog::~SSIDConfirmDialog()
{
    delete ui_;
}

void SSIDConfirmDialog::on_pushButton_clicked()
{
    accept();
}
