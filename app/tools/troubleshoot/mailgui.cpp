/*
 * Gathers a diagnosis, the user's opinion and system data around a log file, then mails the report
 * or saves it. setLogPath() comes first, since adding lines, viewing, attaching and deleting all
 * work on logPath_; onShow() then brings the form up. A click on the button appends a closing
 * block to the log and branches on mailable(): saveReport() writes a file, or onSendEmail() starts
 * a worker thread whose end leads to sendDone(). sending_ keeps a second mail from starting
 * meanwhile. Success removes the log and closes the form and its parent; a failure leaves them for
 * another try.
 */
#include "app/tools/troubleshoot/mailgui.h"

#include "app/tools/troubleshoot/docdetail.h"
#include "app/tools/troubleshoot/reportmail.h"
#include "app/tools/troubleshoot/troubleshootobj.h"
#include "app/shell/feedback/prompts.h"
#include "platform/sysinfo/sysinfo.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QCursor>
#include <QDir>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpacerItem>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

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

// Opens and closes the file on each call, so an entry has left Qt's buffer before the viewer, the
// mail or the saved report reads it. A missing file is created. An empty path, a failed open or a
// short write gives false.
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
    , busy_(new QProgressBar(this))
    , noMailbox_(new QLabel(this))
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
    // A QLabel has no clicked signal, so clicks and tooltip requests on the picture arrive through
    // eventFilter().
    m_pTipImg->installEventFilter(this);
    m_UserOpinionText->setObjectName(QStringLiteral("m_UserOpinionText"));
    m_BtnSend->setObjectName(QStringLiteral("m_BtnSend"));
    busy_->setObjectName(QStringLiteral("busyBar"));
    busy_->setRange(0, 0);  // no end known: the bar runs while the mail is on its way
    busy_->setTextVisible(false);
    busy_->setMaximumWidth(160);
    busy_->hide();
    noMailbox_->setObjectName(QStringLiteral("noMailboxLabel"));
    noMailbox_->setWordWrap(true);
    noMailbox_->setStyleSheet(QStringLiteral("color: #d08000;"));
    noMailbox_->hide();

    auto* column = new QVBoxLayout(this);
    column->setSpacing(3);
    column->setContentsMargins(9, 5, 9, 0);
    column->addWidget(m_pTipLabel, 0, Qt::AlignTop);
    column->addWidget(noMailbox_);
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
    sendRow->addWidget(busy_);
    sendRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sendRow->addWidget(m_BtnSend);
    column->addLayout(sendRow);

    // Both slots are connected by hand. Their names also fit the pattern of connectSlotsByName(),
    // so calling that as well would run each slot twice per signal.
    connect(m_UserOpinionText, &QPlainTextEdit::textChanged, this, &MailGui::on_m_UserOpinionText_textChanged);
    connect(m_BtnSend, &QPushButton::clicked, this, &MailGui::on_m_BtnSend_clicked);
    retranslate();
}

void MailGui::retranslate()
{
    setWindowTitle(tr("TroubleShoot"));
    attachCaption_->setText(tr("Attachment:"));
    opinionCaption_->setText(tr("Your Opinion:"));
    noMailbox_->setText(tr("No report mailbox is set up in this program, so the report cannot be mailed. Save it "
                           "as a file and send it to your supplier."));
    // Sending outranks the mailbox check: while sending_ is true the caption is "Sending...",
    // otherwise mailable() chooses between mailing and saving. Code that changes sending_ has to
    // call retranslate() afterwards.
    m_BtnSend->setText(sending_ ? tr("Sending...") : mailable() ? tr("Send Report") : tr("Save Report..."));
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
    diagnosis_ = message;
    // Asked again on each showing, so that the notice and the button caption set by retranslate()
    // agree.
    noMailbox_->setVisible(!mailable());
    m_pTipLabel->setText(message);
    m_AttachLineText->setText(logPath_);
    // Clearing the editor emits textChanged, which also empties opinion_, so an opinion from an
    // earlier showing does not reach the next report.
    m_UserOpinionText->clear();
    retranslate();
    show();
    raise();
}

bool MailGui::mailable() const
{
    return troubleshoot::hasMailbox(troubleshoot::readMailSettings());
}

void MailGui::setLastAnswer(const QString& question, const QString& answer)
{
    lastQuestion_ = question;
    lastAnswer_ = answer;
}

// The labels are plain literals, not tr() texts, so they stay the same in every interface
// language; the diagnosis and answer go in as they were passed. saveReport() puts this text above
// the log, and onSendEmail() uses it as the mail body.
QString MailGui::bodyText() const
{
    QString body = QStringLiteral("Trouble-shoot report\n\n");
    body += QStringLiteral("Diagnosis: ") + diagnosis_ + QLatin1Char('\n');
    body += QStringLiteral("Last question: ") + lastQuestion_ + QLatin1Char('\n');
    body += QStringLiteral("Answer: ") + lastAnswer_ + QLatin1Char('\n');
    body += QStringLiteral("User opinion: ") + opinion_ + QLatin1Char('\n');
    body += QStringLiteral("Version: ") + onGetVexoVersion() + QLatin1Char('\n');
    body += QStringLiteral("\nThe log of the whole run is attached as TroubleShoot.txt.\n");
    return body;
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
    // Each string holds one place marker, and arg() fills the lowest-numbered one present, so "%3"
    // alone takes the processor level. The result stays in deviceInfo_ for the block built by the
    // click handler.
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
    if (sending_)
        return;
    // Fills deviceInfo_, which the block below reads; without this call it would hold the text of
    // an earlier call or nothing.
    onGetDeviceInfo();
    const QString system = onGetSystemName() + QLatin1Char(' ');
    const QString cpu = onGetCpuInfo();
    const QString rule(50, QLatin1Char('-'));
    QString block;
    block += QStringLiteral("Last Answer:") + lastQuestion_ + QStringLiteral(" -> ") + lastAnswer_ + QLatin1Char('\n');
    block += QStringLiteral("User Opinion:") + opinion_ + QLatin1Char('\n');
    block += rule + QLatin1Char('\n');
    block += QStringLiteral("System:") + system + QLatin1Char('\n') + rule + QLatin1Char('\n');
    block += QStringLiteral("CPU:") + cpu + QLatin1Char('\n') + rule + QLatin1Char('\n');
    block += deviceInfo_ + QLatin1Char('\n') + rule + QLatin1Char('\n');
    block += QStringLiteral("VexoVersion: ") + onGetVexoVersion() + QLatin1Char('\n') + rule + QLatin1Char('\n');
    // Appended before the branch because both ways read the log from disk: written later, the
    // block would be missing from the saved file or the attachment.
    appendBytes(logPath_, block.toUtf8());
    if (!mailable()) {
        if (!saveReport())
            return;
        removeLog();
        close();
        if (QWidget* wizard = parentWidget())
            wizard->close();
        return;
    }
    onSendEmail();
}

bool MailGui::saveReport()
{
    const QString path = Prompts::saveFileName(this, tr("Save trouble-shoot report"),
        QDir::home().filePath(QStringLiteral("TroubleShoot.txt")), tr("Text files (*.txt)"));
    if (path.isEmpty())
        return false;
    QFile log(logPath_);
    QByteArray content = bodyText().toUtf8() + "\n" + QByteArray(50, '=') + "\n";
    if (log.open(QIODevice::ReadOnly))
        content += log.readAll();
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing file at that path unchanged. The conditions run in order and stop
    // at the first failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        message(tr("The report could not be saved to %1.").arg(path), kWarningBox);
        return false;
    }
    message(tr("The report was saved to %1.").arg(path), kInformationBox);
    return true;
}

void MailGui::message(const QString& text, int type)
{
    ZUApplication* app = ZUApplication::instance();
    if (ZUUIManager* ui = app ? app->uiManager() : nullptr)
        ui->messageBox(text, type, this);
}

bool MailGui::onSendEmail()
{
    if (sending_ || !mailable())
        return false;
    const troubleshoot::MailSettings settings = troubleshoot::readMailSettings();
    const QString subject = tr("%1:%2").arg(QStringLiteral("SORBEL "), QStringLiteral("Trouble Shoot Report"));
    const QString body = bodyText();
    const QString attachment = logPath_;
    // The exchange runs on a thread of its own, bounded by the time-outs of the settings;
    // the window keeps painting and answering, and the form shows that it is busy.
    auto result = std::make_shared<std::atomic<int>>(int(troubleshoot::SendResult::SendFailed));
    // The lambda works on copies, so later changes to the form do not reach the worker. The worker
    // and the finished handler share ownership of result, which therefore outlives whichever goes
    // first; it starts as SendFailed, so a value that was not stored reads as a failure.
    QThread* thread = QThread::create([settings, subject, body, attachment, result] {
        result->store(int(troubleshoot::sendReport(settings, subject, body, attachment)));
    });
    QPointer<MailGui> self(this);
    // finished is emitted from the worker; with the form as context the call is queued to the
    // form's thread, where widgets may be touched. Destroying the form drops this connection, so a
    // late result goes nowhere.
    connect(thread, &QThread::finished, this, [self, result] {
        if (self)
            self->sendDone(result->load());
    });
    // The thread object has no parent, so this connection is what frees it, even if the form is
    // gone by then.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // State and controls change before start(), so a second click cannot begin another mail;
    // retranslate() follows sending_ in order to show "Sending...".
    sending_ = true;
    m_BtnSend->setEnabled(false);
    busy_->show();
    retranslate();
    thread->start();
    return true;
}

void MailGui::sendDone(int result)
{
    sending_ = false;
    m_BtnSend->setEnabled(true);
    busy_->hide();
    retranslate();
    bool sent = false;
    switch (troubleshoot::SendResult(result)) {
    case troubleshoot::SendResult::Sent:
        message(tr("Sent successfully!"), kInformationBox);
        sent = true;
        break;
    case troubleshoot::SendResult::ConnectFailed:
        message(tr("Server connect failed!"), kWarningBox);
        break;
    case troubleshoot::SendResult::LoginFailed:
        message(tr("Log failed!"), kWarningBox);
        break;
    case troubleshoot::SendResult::SendFailed:
        message(tr("send failed!"), kWarningBox);
        break;
    }
    if (sent) {
        removeLog();
        close();
        if (QWidget* wizard = parentWidget())
            wizard->close();
    }
    // Emitted for every outcome and after the clean-up, so a receiver that gets true runs when the
    // log removal and the closing have already been attempted.
    Q_EMIT sig_sendFinished(sent);
}

void MailGui::showLogDetail()
{
    // exec() blocks until the viewer is closed, so the dialog can live on the stack. The flags are
    // set before it because setWindowFlags() hides a visible widget.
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
            // True consumes the event, so the label's own tooltip handling does not run.
            return true;
        }
        // A press opens the viewer but is not consumed: once the viewer is closed, the event goes
        // on to the label.
        if (event->type() == QEvent::MouseButtonPress)
            showLogDetail();
    }
    return QWidget::eventFilter(watched, event);
}
