#pragma once

#include "zusdk/zuqptr.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Twelve body segment lengths of a performer, in centimetres, with the defaults of a new
// profile.
struct BodySegmentLengths {
    double body = 55.84;
    double footLength = 25.0;
    double forearm = 26.0;
    double head = 15.94;
    double heelHeight = 7.69;
    double hipWidth = 18.5;
    double lowerLeg = 41.87;
    double neck = 9.47;
    double palm = 17.5;
    double shoulderWidth = 32.0;
    double upperArm = 26.5;
    double upperLeg = 41.87;

    static constexpr int kCount = 12;
    // Segment by position 0-11 in the order above; "desc" text of each in the file.
    double& at(int index);
    double at(int index) const;
    static const char* descName(int index);
};

class BodyDimensionManager;

// One named body-size profile. A copy shares the lengths with its source.
class BodyDimension : public ZUQPtr
{
public:
    explicit BodyDimension(const BodySegmentLengths& lengths);
    // Reads the profile file at `path`; a file that is no sound profile leaves the defaults.
    explicit BodyDimension(const QString& path);
    BodyDimension(const BodyDimension& other);
    BodyDimension& operator=(const BodyDimension&) = delete;
    ~BodyDimension() override;

    QString name() const;
    void setName(const QString& name);
    const BodySegmentLengths* lengths() const;
    BodySegmentLengths* beginEdit();
    void endEdit();
    // Writes the profile file (to a temporary file renamed over the old one).
    bool save(const QString& path) const;

    QString filePath() const;
    bool isModified() const;
    bool isManaged() const;

    // Reads a profile document: true when its root is "body" and it is well-formed; the
    // results are written only then.
    static bool parse(const QByteArray& data, QString* name, BodySegmentLengths* lengths);
    static QByteArray serialize(const QString& name, const BodySegmentLengths& lengths);

private:
    friend class BodyDimensionManager;
};

// The stored profiles, one file each in the folder "Bodies" of the user's data folder.
class BodyDimensionManager : public ZUQPtr
{
public:
    class IDelegate
    {
    public:
        virtual void OnBodyDimensionAdded(BodyDimension*) {}
        virtual void OnBodyDimensionRemoved(BodyDimension*) {}
        virtual void OnBodyDimensionAboutToChange(BodyDimension*) {}
        virtual void OnBodyDimensionChanged(BodyDimension*) {}
        virtual ~IDelegate() = default;
    };

    // Loads the stored profiles.
    BodyDimensionManager();
    // Writes the new, renamed and edited profiles, then deletes the profile objects.
    ~BodyDimensionManager() override;

    BodyDimension* addBodyDimension(const BodyDimension& profile);
    void removeBodyDimension(BodyDimension* profile);
    QList<BodyDimension*> bodyDimensions() const;
    bool addDelegate(IDelegate* delegate);
    void removeDelegate(IDelegate* delegate);

    // The profile folder; empty when it could not be created.
    QString folder() const;
    // Files of the folder that were no profiles at loading.
    int skippedFiles() const;

private:
    friend class BodyDimension;
    template <class F>
    void notify(F f);
};
