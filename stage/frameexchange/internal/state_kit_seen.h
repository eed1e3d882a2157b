#pragma once
// The shared render state as this library sees it (checks that it exists once).
namespace GlStateKit { class GlStateKitManager; }
namespace FrameExchange {
const GlStateKit::GlStateKitManager* stateKitSeenByFrameExchange();
}
