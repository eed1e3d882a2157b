#pragma once
// Page 0 of the import wizard: starts the search of the card folder and lists the complete
// recordings the reader reports; one of them is selected, any of them may be renamed.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWizardPage>

class FileItemWidget;
class QListWidgetItem;
class SDReader;

namespace Ui {
class RawFileList;
}

class RawFileList : public QWizardPage
{
    Q_OBJECT
public:
    explicit RawFileList(SDReader* reader, QWidget* parent = nullptr);
    ~RawFileList() override;

    QStringList getAllFileNameList() const;
    QStringList getSelectedFileNameList() const;
    bool hasRepeatFileName(bool isAllFile) const;
    bool isContaintFileName(QString strFileName) const;
    QList<FileItemWidget*> rows() const { return rows_; }
    QString searchDir() const;

signals:
    void sig_SearchDir(QString dir, int depth);

public slots:
    void onSetSearchDir(QString strDir);
    void on_pushButton_clicked();
    void onFindAvailData(QString fileName);
    void onOnlySelectedOneItem(QString strText);
    void onChangeFileName(QString oldFileName, QString newFileName, FileItemWidget* item);
    void onCleanupListWidget();
    void onLanguageChanged();
    void on_m_btn_browser_clicked();

private:
    Ui::RawFileList* ui_;
    SDReader* reader_;
    QList<FileItemWidget*> rows_;
    QStringList names_;
};
