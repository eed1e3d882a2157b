/*
 * Keeps named window layouts in the application's QSettings. Each layout has a "default" and a
 * "user" copy of its content under its id, while the list of ids, the current id and the next free
 * id live in members. initDefaultLayouts() has to run first, as it loads those members and creates
 * the built-in layouts when the list is empty. Content is written at once, but changes to the
 * members reach the settings only through saveProperties(), called by saveCurrentLayout() and the
 * destructor. Without a settings object, reads give defaults and writes do nothing.
 */
#include "app/shell/ytlayoutmanager.h"

#include "app/shell/shellcontext.h"

#include <QFile>
#include <QSettings>

namespace {
const char* const kCurrentIdKey = "UILayout3/layoutProperty/currentId";
const char* const kNextIdKey = "UILayout3/layoutProperty/nextId";
const char* const kAllLayoutsKey = "UILayout3/layoutProperty/allLayouts";
}  // namespace

// Before C++17 a static constexpr array indexed at run time also needs this definition outside the
// class.
constexpr const char* YTLayoutManager::kBuiltInNames[4];
constexpr const char* YTLayoutManager::kBuiltInResources[4];

YTLayoutManager::YTLayoutManager(QObject* parent)
    : QObject(parent)
{
}

YTLayoutManager::~YTLayoutManager()
{
    // The settings object must still be alive here, or its pointer in the shell context must be
    // null.
    saveProperties();
}

QSettings* YTLayoutManager::store() const
{
    return shellContext().settings;
}

QString YTLayoutManager::contentPrefix(int id, const char* which)
{
    // For id 5 and "user" this gives "UILayout3/layoutContent/5/user/". The closing slash lets
    // callers append the key directly.
    return QStringLiteral("UILayout3/layoutContent/%1/%2/").arg(id).arg(QLatin1String(which));
}

void YTLayoutManager::readContent(const QString& prefix, LayoutContent& out) const
{
    // Reset first, so nothing of the caller's earlier content remains when there is no store.
    out = LayoutContent();
    QSettings* s = store();
    if (!s) return;
    out.showCaptureToolbar = s->value(prefix + "bShowCaptureToolbar", true).toBool();
    out.showSceneViewToolbar = s->value(prefix + "bShowSceneViewToolbar", true).toBool();
    out.showStatusBar = s->value(prefix + "bShowStatusBar", true).toBool();
    out.showMenu = s->value(prefix + "bShowMenu", true).toBool();
    out.geometry = s->value(prefix + "geometry", QRect()).toRect();
    out.windowState = s->value(prefix + "windowState", 2).toInt();
    out.mainWindowStatus = s->value(prefix + "mainWindowStatus", QByteArray()).toByteArray();
}

void YTLayoutManager::writeContent(const QString& prefix, const LayoutContent& c)
{
    QSettings* s = store();
    if (!s) return;
    s->setValue(prefix + "bShowCaptureToolbar", c.showCaptureToolbar);
    s->setValue(prefix + "bShowSceneViewToolbar", c.showSceneViewToolbar);
    s->setValue(prefix + "bShowStatusBar", c.showStatusBar);
    s->setValue(prefix + "bShowMenu", c.showMenu);
    s->setValue(prefix + "geometry", c.geometry);
    s->setValue(prefix + "windowState", c.windowState);
    s->setValue(prefix + "mainWindowStatus", c.mainWindowStatus);
}

// Both copies start out equal. Later saves touch only the "user" one, so "default" keeps the
// arrangement the layout was created with.
void YTLayoutManager::writeLayout(int id, const QString& name, const LayoutContent& content)
{
    writeContent(contentPrefix(id, "default"), content);
    writeContent(contentPrefix(id, "user"), content);
    if (QSettings* s = store()) s->setValue(QStringLiteral("UILayout3/layoutContent/%1/property/layoutName").arg(id), name);
}

void YTLayoutManager::loadProperties()
{
    QSettings* s = store();
    if (!s) return;
    currentId_ = s->value(kCurrentIdKey, 0).toInt();
    // The fallback is 4 because the built-in layouts take ids 0 to 3.
    nextId_ = s->value(kNextIdKey, 4).toInt();
    layouts_ = s->value(kAllLayoutsKey, QVariantList()).toList();
}

void YTLayoutManager::saveProperties()
{
    QSettings* s = store();
    if (!s) return;
    s->setValue(kCurrentIdKey, currentId_);
    s->setValue(kNextIdKey, nextId_);
    s->setValue(kAllLayoutsKey, layouts_);
}

void YTLayoutManager::initDefaultLayouts()
{
    loadProperties();
    if (!layouts_.isEmpty()) return;
    for (int id = 0; id < 4; ++id) {
        LayoutContent c;
        QFile f(QString::fromLatin1(kBuiltInResources[id]));
        // If the resource cannot be opened, the layout is still written and listed, just without a
        // stored window state.
        if (f.open(QIODevice::ReadOnly)) c.mainWindowStatus = f.readAll();
        writeLayout(id, QString::fromLatin1(kBuiltInNames[id]), c);
        layouts_.append(id);
    }
}

QList<int> YTLayoutManager::layoutIds() const
{
    QList<int> ids;
    for (const QVariant& v : layouts_) ids.append(v.toInt());
    return ids;
}

QString YTLayoutManager::layoutName(int id) const
{
    QSettings* s = store();
    const QString key = QStringLiteral("UILayout3/layoutContent/%1/property/layoutName").arg(id);
    // Depends only on the stored name, not on the list, so a removed layout still reports its
    // name.
    if (!s || !s->contains(key)) return tr("Invalid");
    return s->value(key).toString();
}

// The new layout becomes the current one. Ids only count up, so one freed by removeLayout() is not
// handed out again and cannot pick up old content.
int YTLayoutManager::newLayout(const QString& name, const LayoutContent& content)
{
    const int id = nextId_;
    writeLayout(id, name, content);
    layouts_.append(id);
    currentId_ = id;
    nextId_ = id + 1;
    return id;
}

void YTLayoutManager::removeLayout(int id)
{
    // Going backwards keeps the remaining indexes right after a removal and also drops duplicates.
    // The layout's content stays in the settings.
    for (int i = layouts_.size() - 1; i >= 0; --i)
        if (layouts_.at(i).toInt() == id) layouts_.removeAt(i);
    // The first remaining layout becomes current, but the caller has to load and apply it. With an
    // empty list the current id stays as it was.
    if (id == currentId_ && !layouts_.isEmpty()) currentId_ = layouts_.first().toInt();
}

void YTLayoutManager::saveCurrentLayout(const LayoutContent& content)
{
    writeContent(contentPrefix(currentId_, "user"), content);
    saveProperties();
}

void YTLayoutManager::loadCurrentUser(LayoutContent& out) const
{
    readContent(contentPrefix(currentId_, "user"), out);
}

// Reads the content as it was at creation and leaves the "user" copy unchanged until the next
// save.
void YTLayoutManager::loadCurrentDefault(LayoutContent& out) const
{
    readContent(contentPrefix(currentId_, "default"), out);
}

void YTLayoutManager::readUserLayout(int id, LayoutContent& out) const
{
    readContent(contentPrefix(id, "user"), out);
}
