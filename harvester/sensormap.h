#pragma once
// Page 3 of the import wizard: the joints of the actor that carry a sensor on a body drawing,
// and the work modes the recording's sensors allow, the deduced one preselected.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWizardPage>

class RawFileOperator;
class SensorListView;

namespace zucore::solver {
class Actor;
}
namespace Ui {
class SensorMap;
}

class SensorMap : public QWizardPage
{
    Q_OBJECT
public:
    explicit SensorMap(RawFileOperator* converter, QWidget* parent = nullptr);
    ~SensorMap() override;

    // The chosen mode (0 when no name matches) and its name.
    int workMode() const;
    QString workModeText() const;
    QStringList modeTexts() const;
    // Joints whose bone is shown on the drawing.
    QVector<int> shownJoints() const;
    // The drawing, its template loaded on first use.
    SensorListView* view() const;

    void initializePage() override;

public slots:
    void onRefrenshSensorMapCombox(zucore::solver::Actor* actor);
    void onLanguageChanged();

private:
    // The mode names in the installed language.
    void translateModeNames();
    Ui::SensorMap* ui_;
    SensorListView* view_;
    // The template is loaded on first use: start-up does not wait for a page not yet shown.
    mutable bool drawingLoaded_ = false;
    QMap<int, QString> modeNames_;
    QVector<int> joints_;
    unsigned char visible_[167] = {};
};
