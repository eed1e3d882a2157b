#pragma once
// The trouble-shoot log viewer: the log as plain text.
#include <QDialog>

class QPushButton;
class QTextBrowser;

class DocDetail : public QDialog
{
    Q_OBJECT
public:
    explicit DocDetail(QWidget* parent = nullptr);

    void loadFile(const QString& path);
    QTextBrowser* content() const { return m_DocContent; }

public Q_SLOTS:
    void on_m_pBtnClose_clicked();

private:
    QTextBrowser* m_DocContent;
    QPushButton* m_pBtnClose;
};
