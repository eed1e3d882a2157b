/*
 * Returns the GlStateKitManager address this library gets, for comparison with the address seen
 * elsewhere.
 */
#include "stage/frameexchange/internal/state_kit_seen.h"

#include "external/glstatekit/glstatekit.h"

namespace FrameExchange {
const GlStateKit::GlStateKitManager* stateKitSeenByFrameExchange()
{
    return GlStateKit::GlStateKitManager::instance();
}
}  // namespace FrameExchange
