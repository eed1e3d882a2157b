#pragma once
// The trouble-shooter's page of questions about the hub's LED.
#include "app/tools/troubleshoot/troubleshootpage.h"

class TroubleShootHubPage : public TroubleShootPage
{
    Q_OBJECT
public:
    TroubleShootHubPage(TroubleShootObj* obj, QWidget* parent);
};
