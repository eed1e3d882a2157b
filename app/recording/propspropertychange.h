#pragma once
// One actor's listener of the 3D view's props reports: the contact point moved, the props
// geometry matrix changed, the prop attached or not. The view calls it on the thread that
// runs its scene commands; it keeps the values behind a mutex and emits signals that reach
// the props panel on the GUI thread.
#include <QObject>

#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "stage/figurestage/props_manager.h"

class PropsPropertyChange : public QObject, public FigureStage::IPropsPropertyModifyNotify
{
    Q_OBJECT
public:
    using Vector = std::array<float, 3>;
    using Matrix = std::array<double, 16>;

    // `actorIdText`: the actor id as the view knows it; `panel`: the receiver of the two
    // signals, at its slots of the same names.
    PropsPropertyChange(const std::string& actorIdText, QObject* panel);
    ~PropsPropertyChange() override;

    // The 3D view's reports (its scene thread).
    bool NotifyContactChanged(const osg::Vec3f& position, const osg::Vec3f& second) override;
    // Ignored (false) unless 16 finite numbers: the last good matrix stays.
    bool NotifyPropsMatrix(const double* values, std::size_t count) override;
    bool NotifyHasPropsFlag(bool flag) override;

    const std::string& actorIdText() const { return m_actorKey; }
    int actorId() const { return m_actorId; }

    // What was reported last (any thread).
    Vector contactPoint() const;
    Vector secondVector() const;
    int hasProps() const;
    std::optional<Matrix> matrix() const;
    // Back to nothing reported.
    void clear();

signals:
    void NotifyProContactChanged(int actorId);
    void NotifyProHasPropsFlag(int actorId);

private:
    const int m_actorId;
    mutable std::mutex m_mutex;
    Vector m_contact{0, 0, 0};
    Vector m_second{0, 0, 0};
    int m_hasProps = 0;
    std::optional<Matrix> m_matrix;
};
