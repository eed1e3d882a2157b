/*
 * Lets one recording be picked, renamed and shown with its folder. A double click on the list
 * entry unlocks the line edit, typing is tracked in latest_, and the end of editing locks it again
 * and emits the old and the new name. The row does not commit the new name itself: the receiver of
 * sig_textChanged answers with commitName, or with setName to go back.
 */
#include "harvester/fileitemwidget.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

FileItemWidget::FileItemWidget(QWidget* parent)
    : QWidget(parent)
    , check_(new QRadioButton(this))
    , edit_(new QLineEdit(this))
    , folder_(new QLabel(this))
{
    // Rows are separate widgets: the list keeps one pick itself, and a second click on the
    // picked row clears it.
    check_->setAutoExclusive(false);
    resize(140, 20);
    setMinimumHeight(20);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    check_->setMaximumSize(20, 20);
    edit_->setReadOnly(true);
    layout->addWidget(check_);
    layout->addWidget(edit_, 1);
    folder_->setTextFormat(Qt::PlainText);
    folder_->hide();
    layout->addWidget(folder_, 2);
    // Slots run in the order they are connected, so the edit's state is settled before the two
    // signals tell others of the click.
    connect(check_, &QAbstractButton::clicked, this, &FileItemWidget::onSetTextLineReadOnly);
    connect(check_, &QAbstractButton::clicked, this, &FileItemWidget::onItemSeleted);
    connect(check_, &QAbstractButton::clicked, this, &FileItemWidget::sig_ItemSelected);
    connect(edit_, &QLineEdit::textChanged, this, &FileItemWidget::onTextEdited);
    connect(edit_, &QLineEdit::editingFinished, this, &FileItemWidget::onEditFinished);
}

void FileItemWidget::setName(const QString& name)
{
    // setText emits textChanged only when the text differs, so latest_ is also set by hand.
    committed_ = name;
    edit_->setText(name);
    latest_ = name;
}

QString FileItemWidget::name() const
{
    return edit_->text();
}

bool FileItemWidget::isSelected() const
{
    return check_->isChecked();
}

void FileItemWidget::setSelected(bool on)
{
    check_->setChecked(on);
}

void FileItemWidget::setFolder(const QString& folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    // The label is cut in the middle to 360 pixels; the tooltip keeps the whole path, and folder()
    // reads it from there.
    folder_->setText(fontMetrics().elidedText(shown, Qt::ElideMiddle, 360));
    folder_->setToolTip(shown);
    folder_->setVisible(!folder.isEmpty());
}

QString FileItemWidget::folder() const
{
    return folder_->toolTip();
}

bool FileItemWidget::isEditable() const
{
    return !edit_->isReadOnly();
}

void FileItemWidget::onSetTextLineReadOnly()
{
    edit_->setReadOnly(check_->isChecked());
}

void FileItemWidget::onTextEdited(QString newStr)
{
    latest_ = newStr;
}

void FileItemWidget::onEditFinished()
{
    // Return and a loss of focus can both end one edit; the second call finds the edit locked and
    // does nothing.
    if (edit_->isReadOnly())
        return;
    edit_->setReadOnly(true);
    // An empty or blank name keeps the old one.
    if (latest_.trimmed().isEmpty()) {
        edit_->setText(committed_);
        return;
    }
    // Only the blank test trims: "Take " differs from "Take" and is sent with its space.
    if (latest_ != committed_)
        emit sig_textChanged(committed_, latest_, this);
}

void FileItemWidget::onItemSeleted(bool)
{
    emit sig_selectedItem(name());
}

void FileItemWidget::onDoubleClickFileItem(QListWidgetItem* item)
{
    // The list's signal reaches each row, so a row ignores other entries; a null item passes and
    // unlocks it.
    if (item && item != item_)
        return;
    edit_->setReadOnly(false);
    edit_->setFocus();
}
