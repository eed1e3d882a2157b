/*
 * Registers one compiled-in Qt resource collection, with a function-local static guarding against
 * repeated work.
 */
#include "resources/feedback/feedback_resources.h"

#include <QtCore/qglobal.h>

static int registerFeedbackResources()
{
    Q_INIT_RESOURCE(feedback);
    return 1;
}

void initFeedbackResources()
{
    static const int registered = registerFeedbackResources();
    (void)registered;
}
