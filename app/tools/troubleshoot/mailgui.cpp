#include "app/tools/troubleshoot/mailgui.h"

#include "app/tools/troubleshoot/docdetail.h"
#include "app/tools/troubleshoot/reportmail.h"
#include "app/tools/troubleshoot/troubleshootobj.h"
#include "platform/sysinfo/sysinfo.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolTip>
#include <QVBoxLayout>

namespace mailgui_detail {
constexpr int kInformationBox = 0;
constexpr int kWarningBox = 2;
const char* const kTipPicture = ":/wizard/resources/wizard/tip_ShowLogDetail.png";

QFrame* sunkenLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

bool appendBytes(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok;
}
}  // namespace mailgui_detail

using namespace mailgui_detail;

MailGui::MailGui(QWidget* parent)
    : QWidget(parent)
    , m_pTipLabel(new QLabel(this))
    , attachCaption_(new QLabel(this))
    , m_AttachLineText(new QLineEdit(this))
    , m_pTipImg(new QLabel(this))
    , opinionCaption_(new QLabel(this))
    , m_UserOpinionText(new QPlainTextEdit(this))
    , m_BtnSend(new QPushButton(this))
{
    setObjectName(QStringLiteral("MailGui"));
    setFixedSize(480, 240);
    m_pTipLabel->setObjectName(QStringLiteral("m_pTipLabel"));
    m_pTipLabel->setWordWrap(true);
    m_pTipLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_AttachLineText->setObjectName(QStringLiteral("m_AttachLineText"));
    m_AttachLineText->setReadOnly(true);
    m_pTipImg->setObjectName(QStringLiteral("m_pTipImg"));
    m_pTipImg->setMinimumSize(25, 25);
    m_pTipImg->setAlignment(Qt::AlignCenter);
    m_pTipImg->setPixmap(QPixmap(QString::fromLatin1(kTipPicture)));
    m_pTipImg->setCursor(Qt::PointingHandCursor);
    m_pTipImg->installEventFilter(this);
    m_UserOpinionText->setObjectName(QStringLiteral("m_UserOpinionText"));
    m_BtnSend->setObjectName(QStringLiteral("m_BtnSend"));

    auto* column = new QVBoxLayout(this);
    column->setSpacing(3);
    column->setContentsMargins(9, 5, 9, 0);
    column->addWidget(m_pTipLabel, 0, Qt::AlignTop);
    auto* attachRow = new QHBoxLayout;
    attachRow->addWidget(attachCaption_);
    attachRow->addWidget(m_AttachLineText);
    attachRow->addWidget(m_pTipImg);
    column->addLayout(attachRow);
    column->addWidget(sunkenLine(this));
    auto* opinionRow = new QHBoxLayout;
    opinionRow->addWidget(opinionCaption_);
    opinionRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(opinionRow);
    column->addWidget(m_UserOpinionText);
    column->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(sunkenLine(this));
    auto* sendRow = new QHBoxLayout;
    sendRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sendRow->addWidget(m_BtnSend);
    column->addLayout(sendRow);

    connect(m_UserOpinionText, &QPlainTextEdit::textChanged, this, &MailGui::on_m_UserOpinionText_textChanged);
    connect(m_BtnSend, &QPushButton::clicked, this, &MailGui::on_m_BtnSend_clicked);
    retranslate();
}

void MailGui::retranslate()
{
    setWindowTitle(tr("TroubleShoot"));
    attachCaption_->setText(tr("Attachment:"));
    opinionCaption_->setText(tr("Your Opinion:"));
    m_BtnSend->setText(tr("Send Report"));
    m_UserOpinionText->setPlaceholderText(tr("You can write your advice in here.") + QLatin1Char('\n') +
        tr("We have recorded your operating steps and saved as a text document.") + QLatin1Char('\n') +
        tr("You can send it to us to help us improve the quality of hardware.") + QLatin1Char('\n') +
        tr("This document is considered to be anonymous."));
}

void MailGui::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MailGui::setLogPath()
{
    logPath_ = TroubleShootObj::logPath();
}

void MailGui::removeLog()
{
    if (!logPath_.isEmpty())
        QFile::remove(logPath_);
}

void MailGui::onShow(QString message)
{
    m_pTipLabel->setText(message);
    m_AttachLineText->setText(logPath_);
    m_UserOpinionText->clear();
    show();
    raise();
}

void MailGui::onAddNewContent(QString line)
{
    appendBytes(logPath_, line.toUtf8() + '\n');
}

void MailGui::on_m_UserOpinionText_textChanged()
{
    opinion_ = m_UserOpinionText->toPlainText();
}

void MailGui::onGetDeviceInfo()
{
    const platform::SystemDescription d = platform::systemInfoSource().describe();
    deviceInfo_ = tr("CPU Count:%1").arg(d.processorCount) + QLatin1Char('\n') +
        tr("CPU Type:%2").arg(d.processorType) + QLatin1Char('\n') + tr("CPU Level:%3").arg(d.processorLevel) +
        QLatin1Char('\n') + tr("CPU Version:%4").arg(d.processorRevision) + QLatin1Char('\n');
    qDebug() << "TroubleShoot: processors" << d.processorCount << d.processorType << d.processorLevel
             << d.processorRevision;
}

QString MailGui::onGetSystemName() const
{
    return platform::systemInfoSource().describe().productName;
}

QString MailGui::onGetCpuInfo() const
{
    return platform::systemInfoSource().describe().processorName;
}

QString MailGui::onGetVexoVersion() const
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->programVersion() : QString();
}

void MailGui::on_m_BtnSend_clicked()
{
    onGetDeviceInfo();
    const QString system = onGetSystemName() + QLatin1Char(' ');
    const QString cpu = onGetCpuInfo();
    const QString rule(50, QLatin1Char('-'));
    QString block;
    block += QStringLiteral("User Opinion:") + opinion_ + QLatin1Char('\n');
    block += rule + QLatin1Char('\n');
    block += QStringLiteral("System:") + system + QLatin1Char('\n') + rule + QLatin1Char('\n');
    block += QStringLiteral("CPU:") + cpu + QLatin1Char('\n') + rule + QLatin1Char('\n');
    block += deviceInfo_ + QLatin1Char('\n') + rule + QLatin1Char('\n');
    block += QStringLiteral("VexoVersion: ") + onGetVexoVersion() + QLatin1Char('\n') + rule + QLatin1Char('\n');
    appendBytes(logPath_, block.toUtf8());
    if (!onSendEmail())
        return;
    removeLog();
    close();
    if (QWidget* wizard = parentWidget())
        wizard->close();
}

void MailGui::message(const QString& text, int type)
{
    ZUApplication* app = ZUApplication::instance();
    if (ZUUIManager* ui = app ? app->uiManager() : nullptr)
        ui->messageBox(text, type, this);
}

bool MailGui::onSendEmail()
{
    const troubleshoot::MailSettings settings = troubleshoot::readMailSettings();
    const QString subject = tr("%1:%2").arg(QStringLiteral("SORBEL "), QStringLiteral("Trouble Shoot Report"));
    switch (troubleshoot::sendReport(settings, subject, logPath_)) {
    case troubleshoot::SendResult::Sent:
        message(tr("Sent successfully!"), kInformationBox);
        removeLog();
        return true;
    case troubleshoot::SendResult::ConnectFailed:
        message(tr("Server connect failed!"), kWarningBox);
        return false;
    case troubleshoot::SendResult::LoginFailed:
        message(tr("Log failed!"), kWarningBox);
        return false;
    case troubleshoot::SendResult::SendFailed:
        message(tr("send failed!"), kWarningBox);
        return false;
    }
    return false;
}

void MailGui::showLogDetail()
{
    DocDetail viewer(this);
    viewer.setWindowFlags(windowFlags() &
        ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    viewer.loadFile(logPath_);
    viewer.exec();
}

bool MailGui::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pTipImg) {
        if (event->type() == QEvent::ToolTip) {
            QToolTip::showText(QCursor::pos(), tr("Click this to view document detail..."), m_pTipImg);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            showLogDetail();
    }
    return QWidget::eventFilter(watched, event);
}
