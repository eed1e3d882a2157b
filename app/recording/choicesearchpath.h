#pragma once
// The dialog whose path field holds the folder an import searches. The program keeps it
// hidden and uses the field and the start step.
#include <QDialog>
#include <QString>

namespace Ui {
class ChoiceSearchPath;
}

class ChoiceSearchPath : public QDialog
{
    Q_OBJECT
public:
    explicit ChoiceSearchPath(QWidget* parent = nullptr);
    ~ChoiceSearchPath() override;

    QString path() const;
    void setPath(const QString& path);
    // With an empty path: the warning, then sig_textIsEmpty. Otherwise sig_startProcess and
    // the dialog closes.
    void startStep();
    void retranslate();

signals:
    void sig_startProcess();
    void sig_textIsEmpty();

public slots:
    void on_buttonBox_rejected();

private:
    Ui::ChoiceSearchPath* ui_;
};
