#pragma once

// Registers the actor list's figure tiles ":/pic/resources/pic/actor_sorbel_up.png",
// "actor_sorbel_down.png", "actor_legacy_up.png" and "actor_legacy_down.png" (the "down"
// tile is the selected look), the body size manager's tool-bar pictures
// ":/toolbar/resources/toolbar/BodyManage/Size{Add,Delete,Export,Import}.png" and the
// panels' mark ":/qss/resources/qss/selected.png". Safe to call any number of times.
void initActorSetupResources();
