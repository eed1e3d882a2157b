/*
 * Turns the AppCommMsg payloads of a channel connection into Qt signals and builds the messages
 * that go the other way. Incoming bytes run from OnMessage() to dispatchMsg(); the outgoing ones
 * all pass through send(), which serialises them for AppCommChannel::sendFrame(). The object
 * registers itself as the connection's handler for as long as it lives.
 */
#include "app/shell/appcomm/baseappcommmsghandler.h"

#include "app_comm_msg.pb.h"

#include <QFileInfo>
#include <QString>
#include <vector>

BaseAppCommMsgHandler::BaseAppCommMsgHandler(AppCommChannel::Connection* connection, QObject* parent)
    : QObject(parent)
    , connection_(connection)
{
    if (connection_) connection_->setHandler(this);
}

BaseAppCommMsgHandler::~BaseAppCommMsgHandler()
{
    // Another handler may have taken the connection over by now; its registration must stay.
    if (connection_ && connection_->handler() == this) connection_->setHandler(nullptr);
}

void BaseAppCommMsgHandler::OnDisconnected()
{
    emit Closed();
}

void BaseAppCommMsgHandler::OnMessage(const char* payload, int length)
{
    dispatchMsg(payload, length);
}

void BaseAppCommMsgHandler::dispatchMsg(const char* payload, int length)
{
    AppCommMsg msg;
    // A payload that does not parse is dropped without a signal.
    if (length < 0 || !msg.ParseFromArray(payload, length)) return;
    switch (msg.msgtype()) {
    case CLOSE:
        emit Closed();
        break;
    case LANG:
        if (msg.msgaction() == NOTIFY)
            emit LanguageChanged(msg.msgdata());
        else if (msg.msgaction() == QUERY)
            sendLanguage();
        break;
    case USER:
        // The pointer leads into the local msg, so it holds only while the signal is being
        // delivered; a receiver that needs the bytes later must copy them.
        emit UserDataArrived(msg.msgdata().data(), static_cast<int>(msg.msgdata().size()));
        break;
    default:
        break;
    }
}

std::string BaseAppCommMsgHandler::GetCurrentLangData()
{
    return std::string();
}

void BaseAppCommMsgHandler::send(int type, int action, const char* data, int length, bool withData)
{
    if (!connection_) return;
    AppCommMsg msg;
    msg.set_msgtype(static_cast<MsgType>(type));
    msg.set_msgaction(static_cast<MsgAction>(action));
    // Without withData the field stays unset, which lets sendClose() and queryLanguage() pass a
    // null pointer.
    if (withData) msg.set_msgdata(data, static_cast<size_t>(length));
    std::vector<char> buffer(msg.ByteSizeLong());
    if (!msg.SerializeToArray(buffer.data(), static_cast<int>(buffer.size()))) return;
    AppCommChannel::sendFrame(connection_, buffer.data(), static_cast<int>(buffer.size()));
}

void BaseAppCommMsgHandler::sendClose()
{
    send(CLOSE, NOTIFY, nullptr, 0, false);
}

void BaseAppCommMsgHandler::sendLanguage()
{
    const std::string path = GetCurrentLangData();
    if (path.empty() || !QFileInfo(QString::fromLatin1(path.c_str())).isFile()) return;
    send(LANG, NOTIFY, path.data(), static_cast<int>(path.size()), true);
}

void BaseAppCommMsgHandler::sendUserData(const char* data, int length)
{
    send(USER, NOTIFY, data, length, true);
}

void BaseAppCommMsgHandler::queryLanguage()
{
    send(LANG, QUERY, nullptr, 0, false);
}
