#pragma once
// The export dialog: the open recording's actors with a file name each, the folder, the base
// name, the frame range and the file type with its options page. Export checks the entries
// and runs the type's exporter over the range; during the run the main window is disabled
// and cannot be closed, and the status bar follows the run.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>

#include "app/export/exportoutcome.h"
#include "zusdk/zuapplication.h"

namespace Ui {
class YTExportDlg;
}
namespace zucore::solver {
class Actor;
}
class ConfigWidgetMgr;
class ProgressBar;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidgetItem;

class FileExportDlg : public QDialog, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    // Registers with `app` for its notifications; `parent` is the main window.
    FileExportDlg(ZUApplication* app, QWidget* parent);
    ~FileExportDlg() override;

    // With a recording of file actors open: resets the dialog from it and shows it.
    void tryOpen();
    bool isExporting() const { return exporting_; }

    ConfigWidgetMgr* manager() const { return manager_; }
    Ui::YTExportDlg* form() const { return ui_.get(); }
    // The outcomes of the last finished run.
    const ExportOutcomes& lastOutcomes() const { return outcomes_; }

    void OnLanguageChanged() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void SigToStartExport();
    void SigToEndExport();
    void sig_onTranslate();

public slots:
    void SlotOnExport();
    void SlotOnCancel();
    void SlotOnExploreFileDir();
    void SlotOnRefreshFileName(const QString& text);
    void SlotOnRefreshConfig(const QString& type);
    void SlotOnStartExport();
    void SlotOnExporting(double fraction);
    void SlotOnEndExport();
    // Module shut-down: a running export is cancelled as Cancel cancels it (while its files
    // are finished, the windows keep painting until the file in hand has stopped) and the
    // main window given back.
    void ReleaseExport();
    // "Cancel" of the progress window: the run stops, at once during the replay, after the
    // file in hand while the files are finished; then the files it wrote are removed (files
    // of earlier runs stay), the main window is given back and the status bar says so.
    void CancelExportByUser();

public:
    // The window that shows the run's progress and its Cancel while an export runs.
    QDialog* progressWindow() const { return progressWindow_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onResults(const ExportOutcomes& outcomes);
    void onFrameText(const QString& text);

private:
    void registerExporters();
    void fillTypes();
    void setHeaders();
    void showPage(const QString& type);
    // A type's name as the combo shows it (translated); the combo's item data is the key.
    static QString typeText(const QString& type);
    QString currentType() const;
    // A warning box titled "Export Files" with the dialog as parent.
    void warn(const QString& text);
    void giveMainWindowBack();
    // The end of a run the user cancelled: its files go, and the status bar says so.
    void endCancelledRun();
    void showProgressWindow();
    void closeProgressWindow();
    void waitForTheFinish();

    ZUApplication* app_;
    std::unique_ptr<Ui::YTExportDlg> ui_;
    ConfigWidgetMgr* manager_ = nullptr;
    std::map<QTableWidgetItem*, zucore::solver::Actor*> actors_;
    ProgressBar* progress_ = nullptr;
    QPointer<QWidget> mainWindow_;
    ExportOutcomes outcomes_;
    bool pageShown_ = false;
    bool exporting_ = false;
    QPointer<QDialog> progressWindow_;
    QProgressBar* progressWindowBar_ = nullptr;
    QLabel* progressWindowLabel_ = nullptr;
    QPushButton* progressWindowCancel_ = nullptr;
    bool cancelling_ = false;
    bool releasing_ = false;
};
