/*
 * Connects feature modules with the program that hosts them. initialize makes the services the
 * modules use, loads the modules from the table and then connects the host, whose events come back
 * through the notify methods to the registered delegates; release takes the modules down before
 * the services. Requests such as recording or opening a file are passed on to the host, and
 * without one they do nothing or return a fixed fallback. The facade made last is reachable
 * through instance.
 */
#include "zusdk/zuapplication.h"

#include "zusdk/bodydimension.h"
#include "zusdk/zuhost.h"
#include "zusdk/zusettings.h"
#include "zusdk/zuuimanager.h"
#include "zucore/solver/params/actorparamfile.h"

#include <functional>

class ZUApplicationPrivate : public ZUDPtr
{
public:
    zusdk::ZUHost* host = nullptr;
    std::vector<zusdk::ModuleEntry> table;
    ZUUIManager* uiManager = nullptr;
    BodyDimensionManager* bodies = nullptr;
    zucore::solver::ActorParamFile* parameters = nullptr;
    ZUSettings* settings = nullptr;
    QList<IModule*> modules;
    int recordState = 0;
    QList<ZUApplication::IDelegate*> delegates;
    ZUApplication::IDelegate* current = nullptr;
    ZUApplication* previous = nullptr;  // the facade made before this one

    // Works on a copy so that callbacks can add or remove delegates. One added during the round is
    // first called in the next; one removed is still called in this one and must live that long.
    void forEachDelegate(const std::function<void(ZUApplication::IDelegate*)>& op)
    {
        const QList<ZUApplication::IDelegate*> copy = delegates;
        for (ZUApplication::IDelegate* d : copy) {
            current = d;
            op(d);
        }
        current = nullptr;
    }
    void loadModules(ZUApplication* q);
    void unloadModules();
};

namespace {
ZUApplication* g_instance = nullptr;
}

// Creates the modules before initialising the first, so modules() already lists the later ones
// while an earlier one initialises. Entries without a factory, or whose factory returns null, are
// skipped. A module that fails to initialise is released without a shutdown and leaves the list.
void ZUApplicationPrivate::loadModules(ZUApplication* q)
{
    for (const zusdk::ModuleEntry& e : table)
        if (e.create)
            if (IModule* m = e.create()) modules.append(m);
    const QList<IModule*> copy = modules;
    for (IModule* m : copy) {
        // Taken before initialize, so that the difference afterwards is what this module
        // registered: with A present and B added by a failing module, only A is kept.
        const QList<ZUApplication::IDelegate*> before = delegates;
        if (m->initialize(q)) continue;
        m->release();
        modules.removeAll(m);
        // Delegates the failed module left behind would point into freed objects.
        QList<ZUApplication::IDelegate*> kept;
        for (ZUApplication::IDelegate* d : delegates)
            if (before.contains(d)) kept.append(d);
        delegates = kept;
    }
}

// Ends one module fully before the next is shut down, in list order, so a later module must not
// rely on an earlier one in its shutdown.
void ZUApplicationPrivate::unloadModules()
{
    const QList<IModule*> copy = modules;
    for (IModule* m : copy) {
        m->shutdown();
        m->release();
    }
    modules.clear();
}

ZUApplication::ZUApplication(zusdk::ZUHost* host, std::vector<zusdk::ModuleEntry> table)
    : ZUQPtr(new ZUApplicationPrivate)
{
    d()->host = host;
    d()->table = std::move(table);
    d()->previous = g_instance;
    g_instance = this;
}

// The release comes first so that settings() and instance() still answer while modules shut down.
// Restoring the previous facade makes nested ones unwind like a stack: destroy the newest first.
ZUApplication::~ZUApplication()
{
    release();
    delete d()->settings;
    d()->settings = nullptr;
    if (g_instance == this) g_instance = d()->previous;
}

ZUApplicationPrivate* ZUApplication::d() const
{
    return d_func<ZUApplicationPrivate>();
}

ZUApplication* ZUApplication::instance()
{
    return g_instance;
}

ZUUIManager* ZUApplication::uiManager() const { return d()->uiManager; }
ZUSettings* ZUApplication::settings() const { return d()->settings; }
BodyDimensionManager* ZUApplication::bodyDimensionManager() const { return d()->bodies; }
zucore::solver::ActorParamFile* ZUApplication::actorParameters() const
{
    return d()->parameters;
}
zusdk::ZUHost* ZUApplication::host() const { return d()->host; }
QList<IModule*> ZUApplication::modules() const { return d()->modules; }
QList<ZUApplication::IDelegate*> ZUApplication::delegates() const { return d()->delegates; }

bool ZUApplication::addDelegate(IDelegate* delegate)
{
    if (!delegate || d()->delegates.contains(delegate)) return false;
    d()->delegates.append(delegate);
    return true;
}

void ZUApplication::removeDelegate(IDelegate* delegate)
{
    d()->delegates.removeOne(delegate);
}

int ZUApplication::recordState() const { return d()->recordState; }
void ZUApplication::setRecordState(int state) { d()->recordState = state; }

bool ZUApplication::beginRecord(const QString& path)
{
    return d()->host && d()->host->beginRecord(path);
}

void ZUApplication::endRecord()
{
    if (d()->host) d()->host->endRecord();
}

void ZUApplication::calibrate(void* actor)
{
    if (d()->host) d()->host->calibrate(actor);
}

bool ZUApplication::openFile(const QString& path)
{
    // An empty answer from the host counts as failure.
    return d()->host && !d()->host->openFile(path).isEmpty();
}

QString ZUApplication::openFileDialog()
{
    return d()->host ? d()->host->openFile(QString()) : QString();
}

void ZUApplication::chooseCandidateActors(std::vector<zucore::EquipmentExt*>& out, QWidget* parent)
{
    if (d()->host) d()->host->chooseCandidateActors(out, parent);
}

QString ZUApplication::commonAppDataPath() { return d()->host ? d()->host->commonAppDataPath() : QString(); }
std::string ZUApplication::currentLanguageFile()
{
    return d()->host ? d()->host->currentLanguageFile().toStdString() : std::string();
}
std::string ZUApplication::currentLanguage()
{
    return d()->host ? d()->host->currentLanguageCode().toStdString() : std::string();
}
AppCommChannel* ZUApplication::appCommChannel() { return d()->host ? d()->host->appCommChannel() : nullptr; }
int ZUApplication::gyroType() { return d()->host ? d()->host->gyroType() : 2; }
QString ZUApplication::programVersion() { return d()->host ? d()->host->programVersion() : QString(); }
QString ZUApplication::workDirectory() { return d()->host ? d()->host->workDirectory() : QString(); }

// Each service is made only when missing, so after a release the settings object is reused and the
// others are made anew. Call release before initialising again: loadModules appends to the module
// list and initialises all of it.
bool ZUApplication::initialize()
{
    if (!d()->settings) d()->settings = new ZUSettings;
    if (!d()->uiManager) d()->uiManager = new ZUUIManager(this);
    if (!d()->bodies) d()->bodies = new BodyDimensionManager;
    if (!d()->parameters)
        d()->parameters = new zucore::solver::ActorParamFile;
    // Modules reach the services above through the facade, so these must exist by now. The host is
    // connected only afterwards, when the modules have had their chance to register delegates.
    d()->loadModules(this);
    if (d()->host) d()->host->connectNotifications(this);
    return true;
}

// Modules go first, while the managers they can reach through the facade still exist. Deleting
// bodies also writes the new and changed profiles. The pointers are nulled and the module list is
// emptied, so the destructor's call after an explicit release finds nothing left to do.
void ZUApplication::release()
{
    d()->unloadModules();
    delete d()->uiManager;
    d()->uiManager = nullptr;
    delete d()->bodies;
    d()->bodies = nullptr;
    delete d()->parameters;
    d()->parameters = nullptr;
}

void ZUApplication::notifyFullScreen(bool entered)
{
    d()->forEachDelegate([entered](IDelegate* x) {
        if (entered)
            x->OnFullScreenEntered();
        else
            x->OnFullScreenExited();
    });
}

void ZUApplication::notifyBeginRecord(const QString& path)
{
    d()->forEachDelegate([&path](IDelegate* x) { x->OnBeginRecord(path); });
}

void ZUApplication::notifyEndRecord(const QString& path)
{
    d()->forEachDelegate([&path](IDelegate* x) { x->OnEndRecord(path); });
}

void ZUApplication::notifyLanguageChanged()
{
    d()->forEachDelegate([](IDelegate* x) { x->OnLanguageChanged(); });
}

void ZUApplication::notifyWorkDirectoryChanged(const QString& absolutePath)
{
    d()->forEachDelegate([&absolutePath](IDelegate* x) { x->OnWorkDirectoryChanged(absolutePath); });
}

void ZUApplication::notifySettingsReset()
{
    d()->forEachDelegate([](IDelegate* x) { x->OnSettingsReset(); });
}

void ZUApplication::notifySceneReady()
{
    d()->forEachDelegate([](IDelegate* x) { x->OnSceneReady(); });
}
