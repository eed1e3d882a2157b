#pragma once
// The trouble-shooter's state for the whole run: the decision history, the picture and
// movie libraries and the one wizard.
#include "app/tools/troubleshoot/troubleshootwizard.h"
#include "zusdk/zuapplication.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class QMovie;
class QWidget;

class TroubleShootObj : public ZUApplication::IDelegate
{
public:
    struct StepRecord {
        int subFlow = 0;
        int step = 0;
        bool diagnosis = false;
    };

    // Made on the first call; lives until the process ends.
    static TroubleShootObj* instance();
    ~TroubleShootObj() override;

    // Creates the wizard on the first call (over the main window) and brings it up.
    void showWizard(ZUApplication* app);
    TroubleShootWizard* wizard() const { return wizard_.data(); }

    void pushStep(int subFlow, int step, bool diagnosis);
    bool popStep();
    const StepRecord* currentStep() const;
    void clearHistory();
    const QVector<StepRecord>& history() const { return history_; }

    QMovie* movie(const QString& name) const;
    // Null when the library has no picture of that name.
    const QPixmap* picture(const QString& name) const;

    void OnLanguageChanged() override;

    // The tool's own folder ("TroubleShoot" in the user's data folder, owner only), or
    // empty when it cannot be made.
    static QString toolFolder();
    // The log's path in the tool's folder (empty with no folder).
    static QString logPath();
    // Deletes stale logs: regular files "TroubleShoot*.txt" directly in the tool's folder.
    static void removeStaleLogs(const QString& folder);

private:
    TroubleShootObj();
    void fillLibraries();

    QVector<StepRecord> history_;
    QMap<QString, QMovie*> movies_;
    QMap<QString, QPixmap> pictures_;
    // Owned by the main window it was made over.
    QPointer<TroubleShootWizard> wizard_;
};
