/*
 * Turns a choice among three radio buttons into one of three signals. The click slots pass their
 * button to checkOnly, which checks it and unchecks the others. The first push button reads the
 * choice, closes the window, emits the matching signal and then selects searching again; the
 * second push button closes without a signal.
 */
#include "app/tools/firmware/mydialog.h"

#include "ui_mydialog.h"

#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

MyDialog::MyDialog(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::MyDialog)
{
    ui_->setupUi(this);
}

MyDialog::~MyDialog()
{
    delete ui_;
}

QRadioButton* MyDialog::hubOption() const
{
    return ui_->Hub_checkbox;
}

QRadioButton* MyDialog::singleOption() const
{
    return ui_->single_checkBox;
}

QRadioButton* MyDialog::searchAgainOption() const
{
    return ui_->searchAgain_checkbox;
}

void MyDialog::retranslate()
{
    ui_->retranslateUi(this);
}

void MyDialog::setHubOptionEnabled(bool on)
{
    ui_->Hub_checkbox->setEnabled(on);
    ui_->Hub_checkbox->setChecked(false);
}

void MyDialog::checkOnly(QRadioButton* option)
{
    for (QRadioButton* b : {ui_->Hub_checkbox, ui_->single_checkBox, ui_->searchAgain_checkbox}) {
        // A disabled hub button is left as it is when another option is picked.
        if (b == option)
            b->setChecked(true);
        else if (b != ui_->Hub_checkbox || b->isEnabled())
            b->setChecked(false);
    }
}

void MyDialog::on_Hub_checkbox_clicked()
{
    checkOnly(ui_->Hub_checkbox);
}

void MyDialog::on_single_checkBox_clicked()
{
    checkOnly(ui_->single_checkBox);
}

void MyDialog::on_searchAgain_checkbox_clicked()
{
    checkOnly(ui_->searchAgain_checkbox);
}

void MyDialog::on_pushButton_clicked()
{
    // 0 can mean "nothing chosen" because the Operate values start at 1.
    int operate = 0;
    // The hub counts only while enabled; if it is checked but disabled, the other two buttons are
    // still looked at.
    if (ui_->Hub_checkbox->isChecked() && ui_->Hub_checkbox->isEnabled())
        operate = OnlyHub;
    else if (ui_->single_checkBox->isChecked())
        operate = SafeUpdate;
    else if (ui_->searchAgain_checkbox->isChecked())
        operate = Retry;
    // Without a choice the window stays open, so the user can pick one and press again.
    if (!operate) {
        ZUApplication* app = ZUApplication::instance();
        if (app && app->uiManager())
            app->uiManager()->messageBox(tr("Please select a operate!"), 0, this);
        return;
    }
    // The choice is already held in operate, and the window closes before the signal goes out, so
    // a connected slot can open another window without this one in front.
    close();
    if (operate == OnlyHub)
        emit sig_onlyHub(OnlyHub);
    else if (operate == SafeUpdate)
        emit sig_safeUpdate(SafeUpdate);
    else
        emit sig_retry(Retry);
    // Searching again is the default from then on.
    checkOnly(ui_->searchAgain_checkbox);
}

void MyDialog::on_pushButton_2_clicked()
{
    close();
}
