#pragma once

// Registers the compass wizard's pictures under ":/wizard/". Safe to call any number of times.
void initCompassWizardResources();
