#pragma once

#include <cstddef>

#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QDialog>

#include <map>

class ytCandidateActorList;
namespace zucore {
class EquipmentExt;
}
namespace Ui {
class CandidateActorsDlg;
}

// "Equipment list": the modal choice of a device. Connect mode (0) starts the device of a
// clicked row; pick mode (2) hands it back to the caller. While the dialog exists its list
// observes devices found and lost; the previous observer is restored on destruction.
class CandidateActorsDlg : public QDialog
{
    Q_OBJECT
public:
    // `filter`: family -> link type mask; empty keeps the list's default.
    explicit CandidateActorsDlg(QWidget* parent = nullptr, const std::map<int, int>& filter = {});
    ~CandidateActorsDlg() override;

    void setMode(int mode);
    // Runs the dialog; `chosen` (may be null) gets the picked device or null.
    int exec(zucore::EquipmentExt** chosen);
    int exec() override { return exec(nullptr); }
    // A null device leaves the choice unchanged.
    void setChosen(zucore::EquipmentExt* equipment);
    zucore::EquipmentExt* chosen() const { return chosen_; }
    ytCandidateActorList* list() const { return list_; }

public slots:
    void onListChange(quint32 kind);

private slots:
    void on_OK_clicked();

private:
    Ui::CandidateActorsDlg* ui_;
    ytCandidateActorList* list_ = nullptr;
    zucore::EquipmentExt* chosen_ = nullptr;
    std::map<int, int> filter_;
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* previous_ = nullptr;
};
