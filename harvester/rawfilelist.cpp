/*
 * Passes the search folder to the reader and turns each reported recording into a row, held both
 * in rows_ and as an entry of the list widget. Clicks on a row come back here so that at most one
 * name stays picked. Renames come back too, and are committed only when the name is unique and the
 * reader accepts it. Rows are compared by the name they show, which during an edit is the text
 * typed so far.
 */
#include "harvester/rawfilelist.h"

#include <QListWidget>
#include <QAbstractButton>
#include <QListWidgetItem>
#include <QSet>

#include "app/shell/feedback/prompts.h"
#include "harvester/fileitemwidget.h"
#include "sdcard/sddata.h"
#include "sdcard/sdreader.h"
#include "ui_rawfilelist.h"

RawFileList::RawFileList(SDReader* reader, QWidget* parent)
    : QWizardPage(parent)
    , ui_(new Ui::RawFileList)
    , reader_(reader)
{
    // setupUi also connects the slots named on_object_signal by their names; renaming one side
    // breaks the link without a compile error.
    ui_->setupUi(this);
    ui_->m_LineEdit_SearchDir->hide();
    ui_->m_btn_browser->hide();
    ui_->pushButton->hide();
    // Queued, so the search starts from the event loop of the reader's thread and not inside the
    // emit. The cast picks one overload of the slot.
    if (reader_)
        connect(this, &RawFileList::sig_SearchDir, reader_,
            static_cast<void (SDReader::*)(QString, int)>(&SDReader::onFindAvailDevice), Qt::QueuedConnection);
    // One recording is imported at a time: the list shows the picked row as its selection.
    ui_->listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click anywhere on the entry picks the row. click() is used because setChecked would not
    // emit clicked, on which the row's handlers depend; a picked row is left out, as another click
    // would clear it.
    connect(ui_->listWidget, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        for (FileItemWidget* r : rows_)
            if (r->listItem() == item && !r->isSelected())
                r->pickButton()->click();
    });
}

RawFileList::~RawFileList()
{
    // Only the struct of pointers is freed here; the widgets are children of the page and go with
    // it.
    delete ui_;
}

QString RawFileList::searchDir() const
{
    return ui_->m_LineEdit_SearchDir->text();
}

void RawFileList::onSetSearchDir(QString strDir)
{
    ui_->m_LineEdit_SearchDir->setText(strDir);
    if (!strDir.isEmpty())
        on_pushButton_clicked();
}

void RawFileList::on_pushButton_clicked()
{
    const QString dir = ui_->m_LineEdit_SearchDir->text();
    if (!dir.isEmpty())
        emit sig_SearchDir(dir, 0);
}

void RawFileList::onFindAvailData(QString fileName)
{
    if (isContaintFileName(fileName))
        return;
    auto* row = new FileItemWidget;
    row->setName(fileName);
    // Without a reader or a recording of that name, the row simply shows no folder.
    if (reader_)
        if (const QSharedPointer<const SDData> data = reader_->recording(fileName))
            row->setFolder(data->folder());
    rows_.append(row);
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(140, 24));
    // The row compares double clicks with this entry, so it has to know it before any arrive.
    row->setListItem(item);
    connect(ui_->listWidget, &QListWidget::itemDoubleClicked, row, &FileItemWidget::onDoubleClickFileItem);
    connect(row, &FileItemWidget::sig_selectedItem, this, &RawFileList::onOnlySelectedOneItem);
    connect(row, &FileItemWidget::sig_textChanged, this, &RawFileList::onChangeFileName);
    // The entry must be in the list before a widget can be set on it; from then on the list owns
    // the row.
    ui_->listWidget->addItem(item);
    ui_->listWidget->setItemWidget(item, row);
}

QStringList RawFileList::getAllFileNameList() const
{
    QStringList names;
    for (const FileItemWidget* r : rows_)
        names << r->name();
    return names;
}

QStringList RawFileList::getSelectedFileNameList() const
{
    QStringList names;
    for (const FileItemWidget* r : rows_)
        if (r->isSelected())
            names << r->name();
    return names;
}

bool RawFileList::hasRepeatFileName(bool isAllFile) const
{
    const QStringList names = isAllFile ? getAllFileNameList() : getSelectedFileNameList();
    // A set drops duplicates: "A", "B", "A" gives 2 against 3, so a name repeats.
    return QSet<QString>(names.begin(), names.end()).size() != names.size();
}

bool RawFileList::isContaintFileName(QString strFileName) const
{
    for (const FileItemWidget* r : rows_)
        if (r->name() == strFileName)
            return true;
    return false;
}

void RawFileList::onOnlySelectedOneItem(QString strText)
{
    // When the click cleared the pick, no row matches below and the list is left without a
    // selection.
    ui_->listWidget->clearSelection();
    for (FileItemWidget* r : rows_)
        if (r->name() == strText && r->isSelected() && r->listItem())
            r->listItem()->setSelected(true);
    for (FileItemWidget* r : rows_)
        if (r->isSelected() && r->name() != strText) {
            // setSelected emits no clicked, so this does not come back here, and the edit's state
            // has to be updated by the next call.
            r->setSelected(false);
            r->onSetTextLineReadOnly();
        }
}

// The row already shows the new name when this runs, so a clash appears as a repeat among the
// shown names. That is tested first, and the reader is not asked to rename in that case.
void RawFileList::onChangeFileName(QString oldFileName, QString newFileName, FileItemWidget* item)
{
    if (!item || oldFileName == newFileName)
        return;
    // A name shown twice, or one the reader refuses, goes back to the old one.
    if (hasRepeatFileName(true) || !reader_ || !reader_->onChangeFileName(oldFileName, newFileName)) {
        item->setName(oldFileName);
        return;
    }
    // Committed only after the reader has renamed: this becomes the old name of the next change,
    // by which the reader finds the recording.
    item->commitName(newFileName);
}

void RawFileList::onCleanupListWidget()
{
    // The list owns the row widgets and lets them go with their entries.
    ui_->listWidget->clear();
    // Must follow the clear at once, or rows_ would keep pointers to rows the list has let go.
    rows_.clear();
    names_.clear();
}

// tr() looks texts up when called, so this has to run after the translator has changed.
void RawFileList::onLanguageChanged()
{
    setWindowTitle(QStringLiteral("WizardPage"));
    setSubTitle(tr("File List"));
    ui_->m_btn_browser->setText(tr("Browse"));
    ui_->pushButton->setText(tr("Search"));
    ui_->label->setText(tr("Please choose the recording that you want to import:"));
}

void RawFileList::on_m_btn_browser_clicked()
{
    const QString chosen = Prompts::existingDirectory(this, tr("File Explore"), ui_->m_LineEdit_SearchDir->text());
    // A cancelled dialog returns an empty string and keeps the old folder. A chosen one only fills
    // the field; the search is started separately.
    if (!chosen.isEmpty())
        ui_->m_LineEdit_SearchDir->setText(chosen);
}
