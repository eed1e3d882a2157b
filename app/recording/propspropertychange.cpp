/*
 * Stores the view's latest reports under a mutex and tells the panel by signal which actor
 * changed. Contact and flag reports emit a signal; a new matrix is stored silently and waits for
 * the panel to read it. The getters return copies, so callers hold no reference into guarded data.
 */
#include "app/recording/propspropertychange.h"

#include <cmath>
#include <cstdlib>

namespace {

int ppcIdOf(const std::string& text)
{
    return int(std::strtoul(text.c_str(), nullptr, 10));
}

}  // namespace

PropsPropertyChange::PropsPropertyChange(const std::string& actorIdText, QObject* panel)
    : QObject(nullptr)
    , IPropsPropertyModifyNotify(actorIdText)
    , m_actorId(ppcIdOf(actorIdText))
{
    // Automatic connections: queued when the view reports on its own thread.
    if (panel) {
        connect(this, SIGNAL(NotifyProContactChanged(int)), panel, SLOT(NotifyProContactChanged(int)));
        connect(this, SIGNAL(NotifyProHasPropsFlag(int)), panel, SLOT(NotifyProHasPropsFlag(int)));
    }
}

PropsPropertyChange::~PropsPropertyChange() = default;

bool PropsPropertyChange::NotifyContactChanged(const osg::Vec3f& position, const osg::Vec3f& second)
{
    {
        // A reported position of (1, 2, 3) is stored as (1, 3, -2), while the second vector keeps
        // its axes.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The view's y up becomes the solver's z up.
        m_contact = {position.x(), position.z(), -position.y()};
        m_second = {second.x(), second.y(), second.z()};
    }
    emit NotifyProContactChanged(m_actorId);
    return true;
}

bool PropsPropertyChange::NotifyPropsMatrix(const double* values, std::size_t count)
{
    if (!values || count != 16)
        return false;
    // Filled completely before the lock is taken, so a bad value at index 9 cannot leave m_matrix
    // half replaced.
    Matrix m;
    for (std::size_t i = 0; i < 16; ++i) {
        if (!std::isfinite(values[i]))
            return false;
        m[i] = values[i];
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_matrix = m;
    return true;
}

bool PropsPropertyChange::NotifyHasPropsFlag(bool flag)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hasProps = flag ? 1 : 0;
    }
    // Emitted after the lock is released: on a direct connection the slot runs at once and calls
    // hasProps(), which would deadlock on the same mutex.
    emit NotifyProHasPropsFlag(m_actorId);
    return true;
}

PropsPropertyChange::Vector PropsPropertyChange::contactPoint() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_contact;
}

PropsPropertyChange::Vector PropsPropertyChange::secondVector() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_second;
}

int PropsPropertyChange::hasProps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hasProps;
}

std::optional<PropsPropertyChange::Matrix> PropsPropertyChange::matrix() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_matrix;
}

void PropsPropertyChange::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_contact = {0, 0, 0};
    m_second = {0, 0, 0};
    m_hasProps = 0;
    m_matrix.reset();
}
