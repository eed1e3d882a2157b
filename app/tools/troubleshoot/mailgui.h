#pragma once
// The trouble-shooter's report form: the diagnosis, the log as attachment, the user's
// opinion and "Send Report", which appends the system block to the log and mails it. The
// mail goes out on a thread of its own while the form shows that it is busy; without a
// report mailbox the form says so and "Save Report..." writes the report to a file.
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class MailGui : public QWidget
{
    Q_OBJECT
public:
    explicit MailGui(QWidget* parent = nullptr);

    // The log's path in the tool's folder.
    void setLogPath();
    QString logPath() const { return logPath_; }
    void removeLog();

    // Starts the mail on its own thread; false when none could start (no mailbox, or one
    // is already on its way). The answer comes with sig_sendFinished.
    bool onSendEmail();
    bool isSending() const { return sending_; }
    // Writes the report (the mail's text and the log) to a file the user chooses.
    bool saveReport();
    // The last question the user answered before the diagnosis, and the answer.
    void setLastAnswer(const QString& question, const QString& answer);
    // The mail's text: the diagnosis, the last answer, the opinion and the version.
    QString bodyText() const;
    void onGetDeviceInfo();
    QString onGetSystemName() const;
    QString onGetCpuInfo() const;
    QString onGetVexoVersion() const;

    QLabel* tipLabel() const { return m_pTipLabel; }
    QLineEdit* attachmentEdit() const { return m_AttachLineText; }
    QLabel* tipImage() const { return m_pTipImg; }
    QPlainTextEdit* opinionEdit() const { return m_UserOpinionText; }
    QPushButton* sendButton() const { return m_BtnSend; }
    QProgressBar* busyBar() const { return busy_; }
    QLabel* noMailboxLabel() const { return noMailbox_; }

Q_SIGNALS:
    void sig_sendFinished(bool sent);

public Q_SLOTS:
    void onShow(QString message);
    void onAddNewContent(QString line);
    void on_m_UserOpinionText_textChanged();
    void on_m_BtnSend_clicked();
    // Opens the log viewer.
    void showLogDetail();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void message(const QString& text, int type);
    void sendDone(int result);
    bool mailable() const;

    QLabel* m_pTipLabel;
    QLabel* attachCaption_;
    QLineEdit* m_AttachLineText;
    QLabel* m_pTipImg;
    QLabel* opinionCaption_;
    QPlainTextEdit* m_UserOpinionText;
    QPushButton* m_BtnSend;
    QProgressBar* busy_;
    QLabel* noMailbox_;
    bool sending_ = false;
    QString diagnosis_;
    QString lastQuestion_;
    QString lastAnswer_;
    QString opinion_;
    QString deviceInfo_;
    QString logPath_;
};
