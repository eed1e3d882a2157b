/*
 * Wraps the generated form: path() and setPath() go straight to its line edit, the one place where
 * the path is stored, and startStep() reads it back to decide which signal goes out.
 */
#include "app/recording/choicesearchpath.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "ui_choicesearchpath.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

ChoiceSearchPath::ChoiceSearchPath(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::ChoiceSearchPath)
{
    ui_->setupUi(this);
    ui_->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    ui_->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ChoiceSearchPath::~ChoiceSearchPath()
{
    delete ui_;
}

QString ChoiceSearchPath::path() const
{
    return ui_->m_LineEdit_filePath->text();
}

void ChoiceSearchPath::setPath(const QString& path)
{
    ui_->m_LineEdit_filePath->setText(path);
}

void ChoiceSearchPath::startStep()
{
    if (path().isEmpty()) {
        ZUApplication* app = ZUApplication::instance();
        if (app && app->uiManager())
            app->uiManager()->messageBox(tr("Please select file path."), 2, nullptr);
        emit sig_textIsEmpty();
        return;
    }
    // Emitted before close(), so directly connected slots run, and can still read path(), before
    // the dialog is closed.
    emit sig_startProcess();
    close();
}

void ChoiceSearchPath::retranslate()
{
    ui_->retranslateUi(this);
}

void ChoiceSearchPath::on_buttonBox_rejected()
{
    close();
}
