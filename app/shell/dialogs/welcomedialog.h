#pragma once
#include <QDialog>

class QCheckBox;

// The welcome window: shown without blocking, deleted when closed; opens a recording and
// remembers whether it shows at start-up ("UILayout3/EnableWelcomeShow").
class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WelcomeDialog(QWidget* parent = nullptr);
    QCheckBox* showAtStartBox() const { return showAtStart_; }

signals:
    void openFileRequested();

private:
    QCheckBox* showAtStart_ = nullptr;
};
