#include "app/shell/feedback/logdlg.h"

#include "ui_logdlg.h"

#include <QTextCursor>

LogDlg::LogDlg(QWidget* parent)
    : QDialog(parent), ui(new Ui::LogDlg)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

LogDlg::~LogDlg()
{
    delete ui;
}

QTextEdit* LogDlg::logView() const
{
    return ui->log;
}

void LogDlg::onHtmlLog(const QString& log)
{
    QTextCursor cursor = ui->log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
    cursor.insertHtml(log);
    cursor.movePosition(QTextCursor::End);
    ui->log->setTextCursor(cursor);
}
