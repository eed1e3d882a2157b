#pragma once

#include <QByteArray>
#include <QDialog>

namespace Ui {
class SSIDPasswordDlg;
}

// Asks for the password of a secured router. The text starts masked; "Display password"
// shows it. Apply stays disabled while the field is empty.
class SSIDPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    explicit SSIDPasswordDlg(QWidget* parent = nullptr);
    ~SSIDPasswordDlg() override;

    // The password as UTF-8, after an accepted run.
    QByteArray password() const { return password_; }
    // Wipes the taken password and the field.
    void clearPassword();

private slots:
    void on_pushButton_connect_clicked();
    void on_pushButton_cancel_clicked();
    void onedittextChanged(const QString& text);
    void on_checkBox_clicked(bool checked);

private:
    Ui::SSIDPasswordDlg* ui_;
    QByteArray password_;
};
