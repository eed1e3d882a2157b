#pragma once

#include <QByteArray>
#include <QDialog>

namespace Ui {
class otherssidlg;
}

// Manual input of a router: its SSID and password. The password starts masked.
class otherssidlg : public QDialog
{
    Q_OBJECT
public:
    explicit otherssidlg(QWidget* parent = nullptr);
    ~otherssidlg() override;

    // After an accepted run, both as UTF-8 (the password untrimmed).
    QByteArray ssid() const { return ssid_; }
    QByteArray password() const { return password_; }
    // Wipes the taken password and the field.
    void clearPassword();

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_2_clicked();
    void on_checkBox_clicked(bool checked);

private:
    Ui::otherssidlg* ui_;
    QByteArray ssid_;
    QByteArray password_;
};
