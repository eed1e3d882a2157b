#pragma once

#include "app/shell/feedback/solvernotices.h"

#include <QObject>

class GuiHandoff;

// Turns playback-file and solver notices into status messages, progress and the main
// window's title. Notices from other threads are handed to the GUI thread.
class YTStatusIndicator : public QObject, public PlaybackDelegate, public SolvingFactorsListener
{
    Q_OBJECT
public:
    YTStatusIndicator(PlaybackSource* playback, SolvingSource* solving, QObject* parent = nullptr);
    ~YTStatusIndicator() override;

    void openFailed() override;
    void fileChangedOnDisk() override;
    void preCalculationStarted() override;
    void loadingProgress(float fraction) override;
    void preCalculationFinished() override;
    void fileOpened(const std::string& path) override;
    void fileClosed() override;
    void framesCalculationStarted(int first, int last) override;
    void framesCalculationFinished(int first, int last) override;

    float lastFraction() const { return m_lastFraction; }

private:
    bool onLoadingProgress(float fraction);

    PlaybackSource* m_playback = nullptr;
    SolvingSource* m_solving = nullptr;
    GuiHandoff* m_handoff = nullptr;
    float m_lastFraction = 0.0f;
};
