#pragma once

// Registers the trouble-shoot pictures under ":/troubleshoot/". Safe to call any number of times.
void initTroubleshootResources();
