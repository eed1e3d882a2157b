#pragma once

// Registers the feedback pictures (":/pic/resources/pic/...", ":/movie/resources/movie/...").
// Safe to call any number of times.
void initFeedbackResources();
