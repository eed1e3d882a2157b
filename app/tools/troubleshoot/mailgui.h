#pragma once
// The trouble-shooter's report form: the diagnosis, the log as attachment, the user's
// opinion and "Send Report", which appends the system block to the log and mails it.
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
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

    bool onSendEmail();
    void onGetDeviceInfo();
    QString onGetSystemName() const;
    QString onGetCpuInfo() const;
    QString onGetVexoVersion() const;

    QLabel* tipLabel() const { return m_pTipLabel; }
    QLineEdit* attachmentEdit() const { return m_AttachLineText; }
    QLabel* tipImage() const { return m_pTipImg; }
    QPlainTextEdit* opinionEdit() const { return m_UserOpinionText; }
    QPushButton* sendButton() const { return m_BtnSend; }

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

    QLabel* m_pTipLabel;
    QLabel* attachCaption_;
    QLineEdit* m_AttachLineText;
    QLabel* m_pTipImg;
    QLabel* opinionCaption_;
    QPlainTextEdit* m_UserOpinionText;
    QPushButton* m_BtnSend;
    QString opinion_;
    QString deviceInfo_;
    QString logPath_;
};
