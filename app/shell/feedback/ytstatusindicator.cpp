/*
 * Listens to the playback and solving sources and passes each notice to the GUI through the
 * handoff. Inside the posted lambdas the GUI manager or main window is looked up afresh, and the
 * notice is dropped if there is none. A load resets the progress fraction, moves the bar in steps
 * of at least one percent and ends with "Done". Loading progress alone has a direct path, for
 * calls already on the handoff's own thread.
 */
#include "app/shell/feedback/ytstatusindicator.h"

#include "app/shell/feedback/guihandoff.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>

YTStatusIndicator::YTStatusIndicator(PlaybackSource* playback, SolvingSource* solving, QObject* parent)
    : QObject(parent), m_playback(playback), m_solving(solving), m_handoff(new GuiHandoff(this))
{
    if (m_playback)
        m_playback->addDelegate(this);
    if (m_solving)
        m_solving->addSolvingFactorsListener(this);
}

YTStatusIndicator::~YTStatusIndicator()
{
    // Both sources hold this object as a listener and are called here, so they must outlive it.
    if (m_playback)
        m_playback->removeDelegate(this);
    if (m_solving)
        m_solving->removeSolvingFactorsListener(this);
}

void YTStatusIndicator::openFailed()
{
    m_handoff->post([] {
        if (YTGuiManager* gui = shellContext().guiManager)
            gui->messageBox(tr("Can not open this file."), 2, QString(), nullptr);
    });
}

void YTStatusIndicator::fileChangedOnDisk()
{
    m_handoff->post([] {
        if (YTGuiManager* gui = shellContext().guiManager)
            gui->messageBox(tr("The file of this recording changed on disk while it was open; only the frames read "
                               "before the change can be played. Open the file again to read it as it is now."),
                2, QString(), nullptr);
    });
}

void YTStatusIndicator::preCalculationStarted()
{
    m_handoff->post([this] {
        // Without this reset, a second load would compare against the last fraction of the first,
        // and its early progress would be ignored.
        m_lastFraction = 0.0f;
        if (YTGuiManager* gui = shellContext().guiManager) {
            // Not animated, so the status bar repaints at once, and no automatic return to "Ready"
            // is started while loading runs.
            gui->showStatusMessage(tr("Loading..."), 0, false, false);
            gui->beginProgress();
        }
    });
}

void YTStatusIndicator::loadingProgress(float fraction)
{
    if (m_handoff->onOwnThread()) {
        // Let the bar repaint while the GUI thread is busy loading.
        if (onLoadingProgress(fraction))
            QCoreApplication::processEvents();
        return;
    }
    m_handoff->post([this, fraction] { onLoadingProgress(fraction); });
}

bool YTStatusIndicator::onLoadingProgress(float fraction)
{
    // After 0.500 a fraction of 0.505 is dropped, while 0.512 is taken and shown as 51. A fraction
    // below the last one is dropped as well.
    if (fraction - m_lastFraction < 0.01f)
        return false;
    m_lastFraction = fraction;
    if (YTGuiManager* gui = shellContext().guiManager)
        gui->setProgressValue(int(fraction * 100));
    return true;
}

void YTStatusIndicator::preCalculationFinished()
{
    m_handoff->post([] {
        if (YTGuiManager* gui = shellContext().guiManager) {
            gui->endProgress();
            gui->showStatusMessage(tr("Done"), 0, true, true);
        }
    });
}

void YTStatusIndicator::fileOpened(const std::string& path)
{
    // Converted before posting, so the lambda owns its copy of the path.
    const QString opened = QString::fromLocal8Bit(path.c_str(), int(path.size()));
    m_handoff->post([opened] {
        if (QMainWindow* window = shellContext().mainWindow)
            window->setWindowTitle(QFileInfo(opened).fileName() + QStringLiteral(" - ")
                                   + QCoreApplication::applicationName());
    });
}

void YTStatusIndicator::fileClosed()
{
    m_handoff->post([] {
        if (QMainWindow* window = shellContext().mainWindow)
            window->setWindowTitle(QCoreApplication::applicationName());
    });
}

void YTStatusIndicator::framesCalculationStarted(int first, int last)
{
    m_handoff->post([first, last] {
        if (YTGuiManager* gui = shellContext().guiManager)
            gui->showStatusMessage(tr("Calculating from %1 to %2 ...").arg(first).arg(last), 0, false, false);
    });
}

void YTStatusIndicator::framesCalculationFinished(int, int)
{
    m_handoff->post([] {
        if (YTGuiManager* gui = shellContext().guiManager)
            gui->showStatusMessage(tr("Calculation finished"), 0, true, true);
    });
}
