#pragma once

// Registers the actor list's figure tiles ":/pic/resources/pic/actor_sorbel_up.png",
// "actor_sorbel_down.png", "actor_legacy_up.png" and "actor_legacy_down.png" (the "down"
// tile is the selected look). Safe to call any number of times.
void initActorSetupResources();
