#pragma once
// Page 4 of the import wizard: the save folder, the file name, the chosen profile and work
// mode, and the progress of the conversion.
#include <QString>
#include <QWizardPage>

namespace Ui {
class ExportFileDetail;
}

class ExportFileDetail : public QWizardPage
{
    Q_OBJECT
public:
    explicit ExportFileDetail(QWidget* parent = nullptr);
    ~ExportFileDetail() override;

    void setSaveFolder(const QString& folder);
    QString saveFolder() const;
    void setFileName(const QString& name);
    QString fileName() const;
    // A plain file name that stays in the save folder with ".raw" added.
    bool isFileNameValid() const;
    void setBodySizeText(const QString& text);
    void setWorkModeText(const QString& text);
    QString bodySizeText() const;
    QString workModeText() const;
    void setProgressRange(int maximum);
    void showProgress();
    void hideProgress();
    bool isProgressShown() const;
    int progressValue() const;
    int progressMaximum() const;
    // The line that tells where the last import went; empty hides it.
    void setDoneText(const QString& text);
    QString doneText() const;

signals:
    void sig_StartImportFile();

public slots:
    void onBrowserDir();
    void onSetValue(int value);
    void onLanguageChanged();

private:
    Ui::ExportFileDetail* ui_;
    int maximum_ = 0;
    int total_ = 0;
};
