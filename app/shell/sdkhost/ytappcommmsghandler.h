#pragma once
#include "app/shell/appcomm/baseappcommmsghandler.h"
#include "zusdk/zuapplication.h"

// The capture program's handler of a child's connection: answers language queries with
// the current translation file and pushes language changes.
class YtAppCommMsgHandler : public BaseAppCommMsgHandler, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    explicit YtAppCommMsgHandler(AppCommChannel::Connection* connection, QObject* parent = nullptr);
    ~YtAppCommMsgHandler() override;
    std::string GetCurrentLangData() override;
    void OnLanguageChanged() override;
};
