#pragma once

// Registers the capture workspace's pictures and cues (":/toolbar/...", ":/sound/...").
void initWorkspaceResources();
