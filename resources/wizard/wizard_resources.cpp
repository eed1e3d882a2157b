/*
 * Registers one compiled-in Qt resource collection directly, on each call.
 */
#include "resources/wizard/wizard_resources.h"

#include <QtGlobal>

void initCompassWizardResources()
{
    Q_INIT_RESOURCE(compasswizard);
}
