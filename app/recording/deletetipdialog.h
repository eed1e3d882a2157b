#pragma once
// Confirmation of a destructive action: a warning, a tip, "Don't show this again." and
// Confirm / Cancel, where Cancel counts down and answers by itself at zero. Cancel is the
// default button: Enter or Return never confirms.
#include "app/recording/timerdialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

class DeleteTipDialog : public TimerDialog
{
    Q_OBJECT
public:
    explicit DeleteTipDialog(QWidget* parent = nullptr);
    ~DeleteTipDialog() override;

    void setTip(const QString& tip);
    bool isDontShowChecked() const;

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* dontShowBox() const { return m_dontShow; }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_tip = nullptr;
    QCheckBox* m_dontShow = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
