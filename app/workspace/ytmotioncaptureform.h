#pragma once
#include <cstddef>

#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
#include <QToolBar>
class QToolBarEx;
class QVBoxLayout;

// The central capture form: its tool bar row (its own "MotionCaptureToolBar" and the bars
// that modules insert in front of it), the central area modules fill, the recording
// commands and the observer of devices found and lost.
class YTMotionCaptureForm : public QWidget, public zucore::EquipmentsManagerExt::IEquipmentsDelegate
{
    Q_OBJECT
public:
    explicit YTMotionCaptureForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~YTMotionCaptureForm() override;

    QToolBar* captureToolBar() const;
    void insertToolBar(QToolBar* bar);
    QToolBar* moduleToolBar() const { return moduleToolBar_; }
    void insertCentralWidget(QWidget* widget);

    bool isRecording() const { return recording_; }
    bool BeginRecord(const QString& path);
    void EndRecord();

    void onNewEquipment(zucore::EquipmentExt* equipment) override;
    void onEquipmentLost(zucore::EquipmentExt* equipment) override;

signals:
    void OnBeginRecord(const QString& path);
    void OnEndRecord(const QString& path);

private:
    QToolBarEx* toolBar_ = nullptr;
    QPointer<QToolBar> moduleToolBar_;
    QHBoxLayout* toolBarRow_ = nullptr;
    QVBoxLayout* central_ = nullptr;
    bool recording_ = false;
};
