#pragma once
#include "app/shell/appcomm/appcommchannel.h"

#include <QObject>
#include <string>

// Decodes the messages of one channel connection into signals and sends the channel's
// messages (close, language, user data) to the peer.
class BaseAppCommMsgHandler : public QObject, public AppCommChannel::MsgHandler
{
    Q_OBJECT
public:
    explicit BaseAppCommMsgHandler(AppCommChannel::Connection* connection, QObject* parent = nullptr);
    ~BaseAppCommMsgHandler() override;

    void OnDisconnected() override;
    void OnMessage(const char* payload, int length) override;

    void sendClose();
    void sendLanguage();
    void sendUserData(const char* data, int length);
    // Asks the peer for its translation file (LANG / QUERY); used by child programs.
    void queryLanguage();

    AppCommChannel::Connection* connection() const { return connection_; }

    // Path of the current translation file; empty here, so no answer is sent.
    virtual std::string GetCurrentLangData();

signals:
    void UserDataArrived(const char* data, int length);
    void Closed();
    void LanguageChanged(std::string path);

protected:
    void dispatchMsg(const char* payload, int length);
    void send(int type, int action, const char* data, int length, bool withData);

private:
    AppCommChannel::Connection* connection_ = nullptr;
};
