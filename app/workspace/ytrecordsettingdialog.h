#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QShortcut;
namespace Ui {
class YTRecordSettingDialog;
}

// Asks for the folder and the name of a new recording. Proposes the current work
// directory and a name that does not collide with a ".raw" file there, remembers the last
// name used per folder ("UserTrack/FileNameRecordset") and refuses names that cannot be
// file names. Escape is swallowed; Enter, B, Tab and Ctrl+Shift+B confirm like OK.
class YTRecordSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit YTRecordSettingDialog(QWidget* parent = nullptr);
    ~YTRecordSettingDialog() override;

    QString fileFolder() const { return folder_; }
    QString fileName() const { return name_; }
    QStringList history() const { return history_; }

    // False when the name holds a character no recording name may hold (see recordname).
    static bool isValidFileName(const QString& name);
    static constexpr int kMaxHistory = 5;

public slots:
    void accept() override;
    void OnDialgAccepted();

private slots:
    void on_pushButton_Folder_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initFields();
    void loadHistory();
    QString suggestName();
    QString makeUniqueName(const QString& name);
    void saveHistory();

    Ui::YTRecordSettingDialog* ui_;
    QString folder_;
    QString name_;
    QStringList history_;
    QShortcut* enterKey_ = nullptr;
    QShortcut* bKey_ = nullptr;
    QShortcut* tabKey_ = nullptr;
    QShortcut* ctrlShiftBKey_ = nullptr;
    int counter_ = 1;
};
