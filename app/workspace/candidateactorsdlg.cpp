/*
 * Shows a device list in a modal dialog and hands the picked device to the caller. The constructor
 * makes the list the equipment manager's observer and keeps the former one, which the destructor
 * puts back, so observers that overlap must end in reverse order. The pick travels through
 * chosen_: exec clears it, setChosen fills it while the dialog runs, and exec copies it out at the
 * end.
 */
#include "app/workspace/candidateactorsdlg.h"

#include "ui_candidateactorsdlg.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "resources/devicelist/devicelist_resources.h"
#include "app/workspace/ytcandidateactorlist.h"

#include <QMovie>

CandidateActorsDlg::CandidateActorsDlg(QWidget* parent, const std::map<int, int>& filter)
    : QDialog(parent), ui_(new Ui::CandidateActorsDlg), filter_(filter)
{
    initDeviceListResources();
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* movie = new QMovie(QStringLiteral(":/movie/resources/movie/search.gif"), QByteArray(), ui_->label);
    ui_->label->setMovie(movie);
    movie->start();

    list_ = new ytCandidateActorList(this);
    list_->setListType(ytCandidateActorList::DeviceList);
    if (!filter_.empty())
        list_->setFilter(filter_);
    // The list observes before its first rebuild, so a device reported from here on reaches it.
    previous_ = zucore::EquipmentsManagerExt::instance()->setDelegate(list_);
    list_->rebuild(false);
    ui_->gridLayout_2->addWidget(list_);

    connect(list_, &ytCandidateActorList::ListChange, this, &CandidateActorsDlg::onListChange);
    list_->setFocus(Qt::OtherFocusReason);
    setWindowTitle(tr("Equipment list"));
}

CandidateActorsDlg::~CandidateActorsDlg()
{
    delete ui_;
    ui_ = nullptr;
    zucore::EquipmentsManagerExt::instance()->setDelegate(previous_);
    // The list is a child; it goes with the dialog after the observer is back.
    delete list_;
    list_ = nullptr;
}

void CandidateActorsDlg::setMode(int mode)
{
    list_->setMode(mode);
}

int CandidateActorsDlg::exec(zucore::EquipmentExt** chosen)
{
    // A dialog that is run twice must not return the pick of its first run.
    chosen_ = nullptr;
    const int result = QDialog::exec();
    // The device is copied out whatever the result code is, so a caller needs to look at both.
    if (chosen)
        *chosen = chosen_;
    return result;
}

void CandidateActorsDlg::setChosen(zucore::EquipmentExt* equipment)
{
    if (equipment)
        chosen_ = equipment;
}

void CandidateActorsDlg::onListChange(quint32 kind)
{
    if (kind == 0)
        setWindowTitle(tr("Equipment list"));
}

void CandidateActorsDlg::on_OK_clicked()
{
    if (YTGuiManager* gui = shellContext().guiManager)
        gui->hideLoading();
    accept();
}
