/*
 * Carries live output from the solver's pipe to a socket thread, and keeps the stored settings
 * that steer it. The settings records note whether their latest save changed anything;
 * closeChangedChannels() and then applyChannels() turn those notes into requests to the thread.
 * Frames come in through pipe callbacks and are copied and posted as signals, BVH frames together
 * with an actor id from a table that the actor-list notifications refresh. initialize() loads the
 * settings and creates the thread, and shutdown() ends the callbacks before it ends the thread.
 * The callbacks share the atomic thread pointer, the locked id table and the drop counter with the
 * rest of the class.
 */
#include "app/output/broadcasterex.h"

#include <QByteArray>
#include <QHostAddress>

#include "app/output/motionsocketthread.h"
#include "zucore/solver/outputsettings.h"
#include "zusdk/zusettings.h"

using zucore::solver::OutputPipe;

namespace {

// The first two keys lie under "Broadcasting", the others under "Broadcast". The spelling is part
// of the stored settings: a renamed key no longer finds the value a user saved.
const char kProtocolKey[] = "Settings/Broadcasting/protocol";
const char kUdpIpsKey[] = "Settings/Broadcasting/udpIps2";
const char kAllowRemoteKey[] = "Settings/Broadcast/AllowRemoteControl";
const char kBacklogKey[] = "Settings/Broadcast/ClientBacklogLimit";

}  // namespace

// Leaves `changed` as it is. It starts out true, so the first applyChannels() after loading posts
// every channel. Each out pointer may be null.
void DataSettingsInfo::load(bool* openOut, int* formatOut, QString* serverOut, QString* clientOut)
{
    ZUSettings s;
    s.getBool(prefix + "Open", &open);
    // The format goes through a temporary, so the current one stays unless getInt reports a stored
    // value.
    int f = format;
    if (s.getInt(prefix + "BlockType", &f))
        format = f;
    s.getString(prefix + "ServerPort", &serverPort);
    s.getString(prefix + "ClientPort", &clientPort);
    if (openOut) *openOut = open;
    if (formatOut) *formatOut = format;
    if (serverOut) *serverOut = serverPort;
    if (clientOut) *clientOut = clientPort;
}

// `changed` describes the latest save only: saving the same values again clears it. The close and
// apply steps therefore have to run before the next save.
void DataSettingsInfo::save(bool openIn, int formatIn, const QString& serverIn, const QString& clientIn)
{
    // A new format counts too, so a new block type applies at once.
    changed = openIn != open || serverIn != serverPort || clientIn != clientPort || formatIn != format;
    open = openIn;
    format = formatIn;
    serverPort = serverIn;
    clientPort = clientIn;
    ZUSettings s;
    s.setBool(prefix + "Open", open);
    s.setInt(prefix + "BlockType", format);
    s.setString(prefix + "ServerPort", serverPort);
    s.setString(prefix + "ClientPort", clientPort);
}

// `prefix` repeats the inner record's prefix, so that UseOldHeader is stored beside the channel's
// other values; change both together.
BvhSettingsInfo::BvhSettingsInfo(std::function<void(bool)> headerSwitch)
    : inner(QStringLiteral("Settings/Broadcast/Bvh"), 0, QStringLiteral("7001"), QStringLiteral("7002")),
      prefix(QStringLiteral("Settings/Broadcast/Bvh")), headerSwitch(std::move(headerSwitch))
{
}

// Unlike the out pointers of load(), `on` must not be null.
void BvhSettingsInfo::loadUseOldHeader(bool* on)
{
    bool v = false;
    ZUSettings().getBool(prefix + "UseOldHeader", &v);
    *on = v;
}

// Stores and passes the layout on even when it is unchanged; initialize() relies on this to hand
// the stored choice to the solver.
void BvhSettingsInfo::saveUseOldHeader(bool on)
{
    ZUSettings().setBool(prefix + "UseOldHeader", on);
    if (headerSwitch)
        headerSwitch(on);
}

int Tcp_UdpSettingsInfo::load(int* out)
{
    int p = 0;
    if (!ZUSettings().getInt(kProtocolKey, &p))
        p = 0;
    protocol = p;
    if (out) *out = p;
    return p;
}

void Tcp_UdpSettingsInfo::save(int p)
{
    changed = p != protocol;
    protocol = p;
    ZUSettings().setInt(kProtocolKey, p);
}

// With nothing stored, the list falls back to the limited broadcast address, which reaches the
// hosts of the local network.
QStringList UdpIpsSettingsInfo::load(QStringList* out)
{
    QStringList stored;
    if (ZUSettings().getStringList(kUdpIpsKey, &stored))
        list = stored;
    else
        list = QStringList{QStringLiteral("255.255.255.255")};
    if (out) *out = list;
    return list;
}

void UdpIpsSettingsInfo::save(const QStringList& newList)
{
    // Set before the early return, so that saving an equal list also clears the mark of an earlier
    // change.
    changed = newList != list;
    if (!changed)
        return;
    list = newList;
    ZUSettings().setStringList(kUdpIpsKey, list);
}

BroadcasterEx::BroadcasterEx(broadcast::IActorService* service, std::function<void(bool)> headerSwitch)
    : m_service(service),
      m_bvh(headerSwitch ? std::move(headerSwitch)
                         : [](bool on) { zucore::solver::OutputSettings::instance().compatibleOldBvhHeaderStruct(on); }),
      m_calc(QStringLiteral("Settings/Broadcast/Calc"), 0, QStringLiteral("7003"), QStringLiteral("7006")),
      m_advBvh(QStringLiteral("Settings/Broadcast/AdvBvh"), -1, QStringLiteral("7005"), QStringLiteral("7004")),
      m_action(QStringLiteral("Settings/Broadcast/Action"), -1, QStringLiteral("7007"), QStringLiteral("7008"))
{
    // An own service has to outlive the thread that is given it; the destructor deletes the thread
    // in its body, before the members go.
    if (!m_service) {
        m_ownService.reset(new broadcast::SolverActorService);
        m_service = m_ownService.get();
    }
    // Three subscribers serve four channels, as BVH and advanced BVH share the first. A frame that
    // arrives before applyChannels() has set m_live is counted as dropped.
    OutputPipe& pipe = OutputPipe::instance();
    m_bvhChannel.subscriber = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    m_calcChannel.subscriber = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    m_actionChannel.subscriber = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    // A subscriber that could not be created gets no callback, and applyChannels() passes its
    // channel over.
    if (m_bvhChannel.subscriber)
        pipe.setBvhCallback(m_bvhChannel.subscriber,
                            [this](const zucore::solver::_tagBVH_PIPE_DATA_FRAME* f, int n) { onBvhFrame(f, n); });
    if (m_calcChannel.subscriber)
        pipe.setCalculationCallback(m_calcChannel.subscriber,
                                    [this](const zucore::solver::_tagQVX_PIPE_DATA_FRAME* f, int n) { onCalculationFrame(f, n); });
    if (m_actionChannel.subscriber)
        pipe.setActionRecognitionCallback(m_actionChannel.subscriber,
                                          [this](int i, const char* t, int n) { onActionRecognitionText(i, t, n); });
}

BroadcasterEx::~BroadcasterEx()
{
    // shutdown() runs here only for a thread still running; the steps below also cover a
    // broadcaster that never started one.
    if (m_thread && m_thread->isRunning())
        shutdown();
    if (m_listening)
        zucore::solver::ActorsManager::instance().removeDelegate(this);
    OutputPipe& pipe = OutputPipe::instance();
    for (DataTransmissionChannel* c : {&m_bvhChannel, &m_calcChannel, &m_actionChannel}) {
        pipe.destroySubscriber(c->subscriber);
        c->subscriber = nullptr;
    }
    delete m_thread;
}

void BroadcasterEx::initialize()
{
    if (ZUApplication* app = ZUApplication::instance()) {
        if (app->addDelegate(this))
            m_app = app;
    }
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    list.addDelegate(this);
    m_listening = true;
    // Actors may be in the list already, so the id table is filled once here; later changes come
    // through the notifications.
    refreshFrom(&list, nullptr);

    m_transport.load(nullptr);
    m_udpIps.load(nullptr);
    m_bvh.load(nullptr, nullptr, nullptr, nullptr);
    bool old = false;
    m_bvh.loadUseOldHeader(&old);
    // Saving the value just loaded changes nothing in the store, but it sends the layout through
    // headerSwitch.
    m_bvh.saveUseOldHeader(old);
    m_advBvh.load(nullptr, nullptr, nullptr, nullptr);
    m_calc.load(nullptr, nullptr, nullptr, nullptr);
    m_action.load(nullptr, nullptr, nullptr, nullptr);
    applyChannels();
}

// New UDP targets count only under protocol 1. Under protocol 0 they are stored, yet no channel is
// restarted for them.
bool BroadcasterEx::transportChanged() const
{
    return m_transport.changed || (m_transport.protocol == 1 && m_udpIps.changed);
}

// Call it after the saves and before applyChannels(), which posts the new settings for the
// channels closed here.
void BroadcasterEx::closeChangedChannels()
{
    if (!m_thread)
        return;
    // Protocol and targets concern all channels, so one restart takes the place of the single
    // closes.
    if (transportChanged()) {
        observe("restart");
        emit m_thread->sigToPostBeginRestart();
        return;
    }
    if (m_bvh.inner.changed) {
        observe("close:bvh");
        emit m_thread->sigToBvhIsNeedClosed();
    }
    if (m_advBvh.changed) {
        observe("close:advbvh");
        emit m_thread->sigToAdvBvhIsNeedClosed();
    }
    if (m_action.changed) {
        observe("close:action");
        emit m_thread->sigToActionIsNeedClosed();
    }
    if (m_calc.changed) {
        observe("close:calc");
        emit m_thread->sigToCalcIsNeedClosed();
    }
}

void BroadcasterEx::applyChannels()
{
    if (!m_thread) {
        m_thread = new MotionSocketThread(m_service);
        // Published only once the thread object is built, because the callbacks read this pointer
        // on solver threads.
        m_live.store(m_thread);
    }
    // Each countdown starts at the number of records that feed from the subscriber: 2 for BVH, 1
    // for the others. It must match how often the channel appears in `pairs`.
    for (DataTransmissionChannel* c : {&m_bvhChannel, &m_calcChannel, &m_actionChannel})
        c->countdown = c->users;
    OutputPipe& pipe = OutputPipe::instance();
    const std::pair<DataSettingsInfo*, DataTransmissionChannel*> pairs[] = {
        {&m_bvh.inner, &m_bvhChannel}, {&m_advBvh, &m_bvhChannel}, {&m_calc, &m_calcChannel}, {&m_action, &m_actionChannel}};
    for (const auto& [record, channel] : pairs) {
        if (!channel->subscriber)
            continue;
        // One open record is enough to keep a shared subscriber on. With BVH open and advanced BVH
        // closed, the countdown goes from 2 to 1 and nothing is paused; with both closed it
        // reaches 0 and the subscriber is paused.
        if (record->open) {
            if (!pipe.isSubscriberEnabled(channel->subscriber))
                pipe.setSubscriberEnabled(channel->subscriber, true);
        } else if (--channel->countdown == 0 && pipe.isSubscriberEnabled(channel->subscriber)) {
            pipe.setSubscriberPaused(channel->subscriber, true);
        }
    }
    postChangedSettings();
}

void BroadcasterEx::postChangedSettings()
{
    // Every channel's settings carry the protocol and the targets, so a transport change posts all
    // four, closed ones included.
    const bool all = transportChanged();
    if (all || m_bvh.inner.changed) {
        // QT_TR_NOOP only marks the title for translation; usableSettingsParam() translates it
        // when it has something to report.
        const SettingsParam p = usableSettingsParam(m_bvh.inner, QT_TR_NOOP("BVH"));
        observe("post:bvh", &p);
        emit m_thread->sigToPostBvhSettingsInfo(p);
    }
    if (all || m_calc.changed) {
        const SettingsParam p = usableSettingsParam(m_calc, QT_TR_NOOP("Calculation"));
        observe("post:calc", &p);
        emit m_thread->sigToPostCalcSettingsInfo(p);
    }
    if (all || m_action.changed) {
        const SettingsParam p = usableSettingsParam(m_action, QT_TR_NOOP("Action"));
        observe("post:action", &p);
        emit m_thread->sigToPostActionSettingsInfo(p);
    }
    if (all || m_advBvh.changed) {
        const SettingsParam p = usableSettingsParam(m_advBvh, QT_TR_NOOP("Advanced BVH"));
        observe("post:advbvh", &p);
        emit m_thread->sigToPostAdvBvhSettingsInfo(p);
    }
}

// "7001" passes. An empty text, "abc" and "-1" fail to parse, while "0" and "70000" parse but fall
// outside the range.
bool BroadcasterEx::isUsablePort(const QString& text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok, 10);
    return ok && port >= 1 && port <= 65535;
}

SettingsParam BroadcasterEx::usableSettingsParam(const DataSettingsInfo& r, const char* title) const
{
    SettingsParam p = makeSettingsParam(r);
    // A port that is no port would open the server on one the system picks: the channel
    // stays closed and the user is told.
    if (p.open && !isUsablePort(r.serverPort)) {
        // Only the posted copy is closed. The record stays open, and applyChannels() switches the
        // subscriber by the record.
        p.open = false;
        broadcast::reportStatusError(
            tr(title) + tr("'s port is invalid.") + QLatin1Char(' ') + tr("The channel stays closed."));
    }
    return p;
}

SettingsParam BroadcasterEx::makeSettingsParam(const DataSettingsInfo& r) const
{
    SettingsParam p;
    p.open = r.open;
    p.protocol = m_transport.protocol;
    p.blockType = r.format;
    for (const QString& t : m_udpIps.list)
        p.targets.append(t + QLatin1Char(':') + r.clientPort);
    // toUShort gives 0 for a text that is no port, which is why postChangedSettings() goes through
    // usableSettingsParam() and does not call this directly.
    p.local = zucore::comm::NetAddress(QHostAddress(QHostAddress::Any).toString().toStdString(),
                                       r.serverPort.toUShort(nullptr, 10));
    // These two are read anew for each post, so a stored change reaches a channel with its next
    // posted settings. A backlog of zero or less leaves the default of SettingsParam in place.
    ZUSettings s;
    bool allow = false;
    if (s.getBool(kAllowRemoteKey, &allow))
        p.allowRemoteControl = allow;
    int backlog = 0;
    if (s.getInt(kBacklogKey, &backlog) && backlog > 0)
        p.clientBacklogLimit = backlog;
    return p;
}

// Repeats the defaults given in the constructors; keep the two sets equal. All saves come before
// the close and apply steps, which then act only on what really differed.
void BroadcasterEx::OnSettingsReset()
{
    m_transport.save(0);
    m_udpIps.save(QStringList{QStringLiteral("255.255.255.255")});
    m_advBvh.save(false, -1, QStringLiteral("7005"), QStringLiteral("7004"));
    m_bvh.save(false, 0, QStringLiteral("7001"), QStringLiteral("7002"));
    m_bvh.saveUseOldHeader(false);
    bool old = false;
    m_bvh.loadUseOldHeader(&old);
    m_bvh.saveUseOldHeader(old);
    m_action.save(false, -1, QStringLiteral("7007"), QStringLiteral("7008"));
    m_calc.save(false, 0, QStringLiteral("7003"), QStringLiteral("7006"));
    closeChangedChannels();
    applyChannels();
}

void BroadcasterEx::shutdown()
{
    if (m_app) {
        m_app->removeDelegate(this);
        m_app = nullptr;
    }
    if (m_listening) {
        zucore::solver::ActorsManager::instance().removeDelegate(this);
        m_listening = false;
    }
    OutputPipe& pipe = OutputPipe::instance();
    // The subscribers go before the thread, so no solver thread can be inside a callback, posting
    // to it, while it ends.
    for (DataTransmissionChannel* c : {&m_bvhChannel, &m_calcChannel, &m_actionChannel}) {
        pipe.destroySubscriber(c->subscriber);   // no callback runs once this returns
        c->subscriber = nullptr;
    }
    m_live.store(nullptr);
    if (m_thread) {
        // The observers go first: nothing is posted to the thread after its quit. The quit
        // runs after what was posted before it; the thread's end is the one wait.
        m_thread->detachObservers();
        if (m_thread->isRunning()) {
            observe("quit");
            emit m_thread->sigToQuitThread();
            // The thread object stays after its end; the destructor deletes it.
            m_thread->wait();
        }
    }
}

void BroadcasterEx::onBvhFrame(const zucore::solver::_tagBVH_PIPE_DATA_FRAME* frame, int length)
{
    // Loaded once, so the check and the emit below use the same pointer even if shutdown() clears
    // m_live in between.
    MotionSocketThread* t = m_live.load();
    zucore::solver::OutputFrameHeader h;
    if (!t || !zucore::solver::readOutputFrameHeader(frame, length < 0 ? 0 : static_cast<size_t>(length), h)) {
        ++m_dropped;
        return;
    }
    unsigned int id = 0;
    {
        // The lock covers the lookup only and is released before the signal is emitted. With two
        // actors, indexes 0 and 1 find an id and a frame with index 2 is dropped.
        std::lock_guard<std::mutex> lock(m_idsLock);
        if (h.avatarIndex < 0 || static_cast<size_t>(h.avatarIndex) >= m_avatarIds.size()) {
            ++m_dropped;
            return;
        }
        id = m_avatarIds[static_cast<size_t>(h.avatarIndex)];
    }
    // QByteArray takes a deep copy here, so the posted data does not depend on the pipe's buffer
    // after the callback returns.
    emit t->sigToPostBvhData(QByteArray(reinterpret_cast<const char*>(frame), length), id);
}

void BroadcasterEx::onCalculationFrame(const zucore::solver::_tagQVX_PIPE_DATA_FRAME* frame, int length)
{
    MotionSocketThread* t = m_live.load();
    // A negative length must not get through: QByteArray would take the data for zero-terminated
    // text and measure it itself.
    if (!t || !frame || length < 0) {
        ++m_dropped;
        return;
    }
    emit t->sigToPostCalcData(QByteArray(reinterpret_cast<const char*>(frame), length));
}

void BroadcasterEx::onActionRecognitionText(int, const char* text, int length)
{
    MotionSocketThread* t = m_live.load();
    if (!t || !text || length < 0) {
        ++m_dropped;
        return;
    }
    emit t->sigToPostActionData(QByteArray(text, length));
}

// Replaces the whole table under the lock, so a callback sees either the old list or the new one,
// never a mixture.
void BroadcasterEx::refreshAvatarIds(const std::vector<unsigned int>& ids)
{
    std::lock_guard<std::mutex> lock(m_idsLock);
    m_avatarIds = ids;
}

// With actors 5, 8 and 9 and 8 leaving, the table becomes 5, 9, and index 1 now means actor 9. A
// null list empties the table.
void BroadcasterEx::refreshFrom(zucore::solver::ActorsManagerBase* list, zucore::solver::Actor* without)
{
    // Position in the list is the avatar index; a leaving actor is left out, as the list
    // will be once it is gone.
    std::vector<unsigned int> ids;
    const int n = list ? list->actorCount() : 0;
    for (int i = 0; i < n; ++i) {
        zucore::solver::Actor* a = list->actorAt(i);
        if (a && a != without)
            ids.push_back(static_cast<unsigned int>(a->actorId()));
    }
    refreshAvatarIds(ids);
}

void BroadcasterEx::actorAdded(zucore::solver::Actor*, zucore::solver::ActorsManagerBase* list)
{
    refreshFrom(list, nullptr);
}

void BroadcasterEx::actorRemoving(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list)
{
    refreshFrom(list, actor);
}

void BroadcasterEx::actorsReloaded(zucore::solver::ActorsManagerBase* list)
{
    refreshFrom(list, nullptr);
}

// Emptied before the actors go, so BVH frames still arriving are dropped and not sent under an old
// id.
void BroadcasterEx::actorsClearing(zucore::solver::ActorsManagerBase*)
{
    refreshAvatarIds({});
}
