#pragma once
// The trouble-shooter's page of questions about the sensors' LEDs.
#include "app/tools/troubleshoot/troubleshootpage.h"

class TroubleShootSorbelPage : public TroubleShootPage
{
    Q_OBJECT
public:
    TroubleShootSorbelPage(TroubleShootObj* obj, QWidget* parent);
};
