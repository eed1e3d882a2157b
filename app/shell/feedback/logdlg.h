#pragma once

#include <QDialog>

class QTextEdit;

namespace Ui {
class LogDlg;
}

// "Details": the status bar's whole message log, following new entries.
class LogDlg : public QDialog
{
    Q_OBJECT
public:
    explicit LogDlg(QWidget* parent = nullptr);
    ~LogDlg() override;

    QTextEdit* logView() const;

public slots:
    void onHtmlLog(const QString& log);

private:
    Ui::LogDlg* ui;
};
