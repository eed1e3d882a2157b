/*
 * Shows the settings of an import and its progress. The texts are kept in the widgets themselves,
 * so the getters return what the user last typed or what was last set. The import button only
 * emits sig_StartImportFile; the conversion is run elsewhere and reports back through onSetValue.
 * setProgressRange has to come before those reports, as they are ignored while the maximum is 0.
 */
#include "harvester/exportfiledetail.h"

#include "app/shell/feedback/prompts.h"
#include "common/recordname/recordname.h"
#include "ui_exportfiledetail.h"

ExportFileDetail::ExportFileDetail(QWidget* parent)
    : QWizardPage(parent)
    , ui_(new Ui::ExportFileDetail)
{
    ui_->setupUi(this);
    // The progress bar, import button and result line start hidden; showProgress and setDoneText
    // bring up the first and the last.
    ui_->progressBar->hide();
    ui_->btnImport->hide();
    ui_->labelDone->hide();
    connect(ui_->btnBrowser, &QPushButton::clicked, this, &ExportFileDetail::onBrowserDir);
    connect(ui_->btnImport, &QPushButton::clicked, this, &ExportFileDetail::sig_StartImportFile);
}

ExportFileDetail::~ExportFileDetail()
{
    delete ui_;
}

void ExportFileDetail::setSaveFolder(const QString& folder)
{
    ui_->lineEditSave->setText(folder);
}

QString ExportFileDetail::saveFolder() const
{
    return ui_->lineEditSave->text();
}

void ExportFileDetail::setFileName(const QString& name)
{
    ui_->lineEditFileName->setText(name);
}

QString ExportFileDetail::fileName() const
{
    return ui_->lineEditFileName->text();
}

bool ExportFileDetail::isFileNameValid() const
{
    return recordname::isValid(fileName(), QStringLiteral(".raw"));
}

void ExportFileDetail::setBodySizeText(const QString& text)
{
    ui_->valueBodySize->setText(text);
}

void ExportFileDetail::setWorkModeText(const QString& text)
{
    ui_->valueMode->setText(text);
}

QString ExportFileDetail::bodySizeText() const
{
    return ui_->valueBodySize->text();
}

QString ExportFileDetail::workModeText() const
{
    return ui_->valueMode->text();
}

void ExportFileDetail::setProgressRange(int maximum)
{
    // The running total is reset with the range, so that a second import does not continue from
    // the first one's sum.
    maximum_ = maximum;
    total_ = 0;
    ui_->progressBar->setRange(0, maximum);
    ui_->progressBar->setValue(0);
}

void ExportFileDetail::showProgress()
{
    ui_->progressBar->show();
}

void ExportFileDetail::setDoneText(const QString& text)
{
    ui_->labelDone->setText(text);
    ui_->labelDone->setVisible(!text.isEmpty());
}

QString ExportFileDetail::doneText() const
{
    return ui_->labelDone->text();
}

void ExportFileDetail::hideProgress()
{
    ui_->progressBar->hide();
}

bool ExportFileDetail::isProgressShown() const
{
    // isHidden() reflects the explicit hide or show of the bar itself; isVisible() would also be
    // false whenever the page is not on screen.
    return !ui_->progressBar->isHidden();
}

int ExportFileDetail::progressValue() const
{
    return ui_->progressBar->value();
}

int ExportFileDetail::progressMaximum() const
{
    return ui_->progressBar->maximum();
}

void ExportFileDetail::onBrowserDir()
{
    const QString chosen = Prompts::existingDirectory(this, tr("File Explore"), saveFolder());
    // An empty result means no folder was chosen, and the present one stays.
    if (!chosen.isEmpty())
        setSaveFolder(chosen);
}

// Takes a step to add, not a position, except that a value equal to the maximum fills the bar at
// once. With a maximum of 100, steps 40 and 30 show 40 and 70; a value of 100 then shows 100, and
// the total of 170 is over the maximum, so it is not shown.
void ExportFileDetail::onSetValue(int value)
{
    if (maximum_ == 0)
        return;
    if (value == maximum_)
        ui_->progressBar->setValue(value);
    total_ += value;
    if (total_ <= ui_->progressBar->maximum())
        ui_->progressBar->setValue(total_);
}

void ExportFileDetail::onLanguageChanged()
{
    setWindowTitle(QStringLiteral("WizardPage"));
    setSubTitle(tr("Import File"));
    ui_->labelSave->setText(tr("Save file to path:"));
    ui_->btnBrowser->setText(tr("Browse"));
    ui_->groupBox->setTitle(tr("Import File Info"));
    ui_->labelFileName->setText(tr("File name:"));
    ui_->labelBodySize->setText(tr("Body size:"));
    ui_->labelMode->setText(tr("Sensor map mode:"));
    ui_->btnImport->setText(tr("Import"));
    // The profile and mode texts are emptied, not translated, so they must be set again after a
    // language change.
    ui_->valueBodySize->clear();
    ui_->valueMode->clear();
}
