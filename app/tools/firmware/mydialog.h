#pragma once
// "Upgrade Mode": what to do when the hub's sensors cannot be queried: update the hub alone,
// update the sensor on the single tools line, or search again.
#include <QWidget>

namespace Ui {
class MyDialog;
}
class QRadioButton;

class MyDialog : public QWidget
{
    Q_OBJECT
public:
    enum Operate { OnlyHub = 1, SafeUpdate = 2, Retry = 3 };

    explicit MyDialog(QWidget* parent = nullptr);
    ~MyDialog() override;

    // Enables the hub option (unchecked) only when the hub needs an update.
    void setHubOptionEnabled(bool on);
    QRadioButton* hubOption() const;
    QRadioButton* singleOption() const;
    QRadioButton* searchAgainOption() const;
    void retranslate();

signals:
    void sig_onlyHub(int operate);
    void sig_safeUpdate(int operate);
    void sig_retry(int operate);

private slots:
    void on_Hub_checkbox_clicked();
    void on_single_checkBox_clicked();
    void on_searchAgain_checkbox_clicked();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void checkOnly(QRadioButton* option);

    Ui::MyDialog* ui_;
};
