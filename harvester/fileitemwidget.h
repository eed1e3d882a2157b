#pragma once
// One row of the recording list: a radio button (one recording is imported at a time), the
// recording's name, which the user may change after a double click on the row, and the
// card folder it was read from, so that recordings of the same name can be told apart.
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidgetItem;

class FileItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FileItemWidget(QWidget* parent = nullptr);

    // Sets the shown and the committed name.
    void setName(const QString& name);
    // The shown name.
    QString name() const;
    // The name the rest of the program knows the recording by.
    QString committedName() const { return committed_; }
    void commitName(const QString& name) { committed_ = name; }
    bool isSelected() const;
    void setSelected(bool on);
    bool isEditable() const;
    // Shows the card folder the recording was read from.
    void setFolder(const QString& folder);
    QString folder() const;
    // The list entry this row sits in; double clicks on other entries are not for it.
    void setListItem(QListWidgetItem* item) { item_ = item; }
    QListWidgetItem* listItem() const { return item_; }
    QAbstractButton* pickButton() const { return check_; }
    QLabel* folderLabel() const { return folder_; }
    QLineEdit* lineEdit() const { return edit_; }

signals:
    void sig_textChanged(QString oldName, QString newName, FileItemWidget* item);
    void sig_selectedItem(QString name);
    void sig_ItemSelected(bool checked);

public slots:
    void onSetTextLineReadOnly();
    void onTextEdited(QString newStr);
    void onEditFinished();
    void onItemSeleted(bool checked);
    void onDoubleClickFileItem(QListWidgetItem* item);

private:
    QAbstractButton* check_;
    QLineEdit* edit_;
    QLabel* folder_;
    QListWidgetItem* item_ = nullptr;
    QString committed_;
    QString latest_;
};
