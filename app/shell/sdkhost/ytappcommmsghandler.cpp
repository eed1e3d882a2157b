/*
 * Registers each handler with the application for as long as it lives, so that a language change
 * reaches its connection; without an application the language data is an empty string.
 */
#include "app/shell/sdkhost/ytappcommmsghandler.h"

YtAppCommMsgHandler::YtAppCommMsgHandler(AppCommChannel::Connection* connection, QObject* parent)
    : BaseAppCommMsgHandler(connection, parent)
{
    if (ZUApplication* app = ZUApplication::instance())
        app->addDelegate(this);
}

YtAppCommMsgHandler::~YtAppCommMsgHandler()
{
    if (ZUApplication* app = ZUApplication::instance())
        app->removeDelegate(this);
}

std::string YtAppCommMsgHandler::GetCurrentLangData()
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->currentLanguageFile() : std::string();
}

void YtAppCommMsgHandler::OnLanguageChanged()
{
    sendLanguage();
}
