#pragma once

#include <QDialog>

namespace Ui {
class SSIDConfirmDialog;
}

// The last step of a hub's Wi-Fi set-up: move the hub to a USB power pack.
class SSIDConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SSIDConfirmDialog(QWidget* parent = nullptr);
    ~SSIDConfirmDialog() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::SSIDConfirmDialog* ui_;
};
