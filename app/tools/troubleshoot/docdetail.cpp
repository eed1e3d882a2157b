/*
 * Shows one text file read-only in a small dialog: the caller constructs it, passes a path to
 * loadFile() and then runs it. The text is a snapshot, so later writes to the file do not change
 * it.
 */
#include "app/tools/troubleshoot/docdetail.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

DocDetail::DocDetail(QWidget* parent)
    : QDialog(parent)
    , m_DocContent(new QTextBrowser(this))
    , m_pBtnClose(new QPushButton(this))
{
    setObjectName(QStringLiteral("DocDetail"));
    setWindowTitle(tr("Document detail"));
    resize(400, 300);
    m_DocContent->setObjectName(QStringLiteral("m_DocContent"));
    m_DocContent->setReadOnly(true);
    m_DocContent->setOpenLinks(false);
    m_pBtnClose->setObjectName(QStringLiteral("m_pBtnClose"));
    m_pBtnClose->setText(tr("Close"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_DocContent);
    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_pBtnClose);
    column->addLayout(row);
    connect(m_pBtnClose, &QPushButton::clicked, this, &DocDetail::on_m_pBtnClose_clicked);
}

void DocDetail::loadFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file is not reported to the caller: the notice takes the place of
    // the text, so the dialog can be run either way. A directory passes exists() but fails to
    // open.
    if (path.isEmpty() || !f.exists() || !f.open(QIODevice::ReadOnly)) {
        m_DocContent->setPlainText(QStringLiteral("The report file read failed."));
        return;
    }
    // Plain text always: the log holds what the user typed.
    m_DocContent->setPlainText(QString::fromUtf8(f.readAll()));
}

void DocDetail::on_m_pBtnClose_clicked()
{
    close();
}
