/*
 * Hands out the GlStateKitManager instance that code in this module gets.
 */
#include "stage/stageview/internal/state_kit_seen.h"

#include "external/glstatekit/glstatekit.h"

namespace StageView {
const GlStateKit::GlStateKitManager* stateKitSeenByStageView() { return GlStateKit::GlStateKitManager::instance(); }
}  // namespace StageView
