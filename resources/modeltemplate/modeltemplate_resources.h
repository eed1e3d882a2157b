#pragma once

// Registers the built-in model templates and their pictures under
// "://resource/modeltemplate/". Safe to call any number of times.
void initModelTemplateResources();
