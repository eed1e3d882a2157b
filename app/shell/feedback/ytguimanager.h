#pragma once

#include "app/shell/feedback/hintsearchingsensors.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The one service through which the program speaks to the user: message boxes (some
// remembered), the picture dialog, status messages and progress, the loading animation
// and the counted searching overlay. A null parent means the main window.
class YTGuiManager : public QObject
{
    Q_OBJECT
public:
    explicit YTGuiManager(QObject* parent = nullptr);
    ~YTGuiManager() override;

    // Box types: 0 information, 1 question, 2 warning, 3 error. Results are standard
    // buttons (Ok 0x400, Yes 0x4000, No 0x10000); 0 for any other type.
    int messageBox(const QString& text, int type, const QString& title = QString(), QWidget* parent = nullptr);
    int rememberedMessageBox(const QString& key, const QString& text, int type,
                             const QString& title = QString(), QWidget* parent = nullptr);
    // Type 0 shows the picture without blocking and returns a null string; types 1 and 2
    // return the pressed button's text; a suppressed type-2 box returns "NOSHOW".
    QString imageBox(const QString& imagePath, const QString& title, QWidget* parent, QSize size, int type,
                     const QStringList& buttons = QStringList(), const QString& key = QString(),
                     bool honourRemembered = false);

    // Types: 0 message, 1 warning, 2 error.
    void showStatusMessage(const QString& text, int type, bool animate, bool autoReset);
    void beginProgress();
    void setProgressValue(int percent);
    void endProgress();

    void showLoading(QWidget* parent, int x = -1, int y = -1, bool disableParent = false);
    void moveLoading(int x, int y);
    void hideLoading();

    // `modal` false: the parent window is not blocked by the overlay, so that a close of it
    // still arrives (with `disableParent` its clicks and keys are dropped all the same).
    void showSearchingHint(const QString& text, QWidget* parent, bool disableParent, int kind, bool modal = true);
    void hideSearchingHint();
    // Centres the shown hint over `over` (the hint opens over the middle of its parent).
    void placeSearchingHint(QWidget* over);
    bool isSearchingHintShown() const;
    // Offers a Cancel on the searching overlay, shown now or shown next, that calls onCancel
    // once (after the click has returned); an empty function takes the offer back. The offer
    // ends when the overlay closes.
    void offerSearchingCancel(std::function<void()> onCancel);
    bool isSearchingCancelOffered() const { return bool(m_searchingCancel); }

    QLabel* loadingLabel() const { return m_loading; }
    HintSearchingSensors* searchingHint() const { return m_hint; }

    static QString messageBoxKey(const QString& key);
    static QString imageBoxKey(const QString& key);

private:
    void runSearchingCancel();

    QPointer<QLabel> m_loading;
    QPointer<HintSearchingSensors> m_hint;
    std::function<void()> m_searchingCancel;
};
