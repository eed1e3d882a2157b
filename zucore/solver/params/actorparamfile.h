#pragma once
// An actor's tuned parameters (alignment, solver factors, smoothing, props) as named text
// values, kept per actor in a version 2.0 XML file: select an actor (its file is loaded),
// read or set values, then write them back or drop the selection. GUI thread only.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zucore::solver {

class BaseActor;

class ActorParamFile {
public:
    ActorParamFile();
    ~ActorParamFile();

    // Select the actor and load its file into the values (a missing file empties them).
    void beginRead(BaseActor* actor);
    void beginWrite(BaseActor* actor);
    void endRead();
    // Writes the values as the selected actor's entry; false when the file was not written.
    bool endWrite();
    // Copies each actor's own values into `path` as the entry of its avatar index.
    bool saveActors(const QList<BaseActor*>& actors, const QString& path);

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, int value);
    void setFloat(const QString& key, float value);
    void setDouble(const QString& key, double value);
    void setByte(const QString& key, uint8_t value);

    // False (and `out` untouched) when the key is absent or its number does not parse.
    bool getInt(const QString& key, int& out) const;
    bool getFloat(const QString& key, float& out) const;
    bool getDouble(const QString& key, double& out) const;
    bool getString(const QString& key, QString& out) const;
    // True when the key is present; `out` is true exactly when the text's integer is 1.
    bool getBool(const QString& key, bool& out) const;

    BaseActor* selectedActor() const;
    const std::map<QString, QString>& values() const;

    ActorParamFile(const ActorParamFile&) = delete;
    ActorParamFile& operator=(const ActorParamFile&) = delete;

    class Private;

private:
    std::unique_ptr<Private> d;
};

// The file-level operations, also for tools and tests. `byIndex` chooses the entry with the
// actor's avatar index (else the first entry).
namespace paramfile {

enum class Shape { Missing, Current, Older, Damaged };

// What the file at `path` holds.
Shape inspect(const QString& path);
// The older format's text converted to version 2.0; empty when `older` is not one.
QByteArray convertOlder(const QByteArray& older);
// Loads the entry (last with `index` when byIndex, else the first) of the file into `values`
// (emptied first). Converts an older file once, keeps a damaged one as ".bak".
void load(const QString& path, int index, bool byIndex, std::map<QString, QString>& values);
// Writes `values` as the entry of `index` (replacing the chosen one). False on failure; the
// previous file then stays as it was.
bool store(const QString& path, int index, bool byIndex, const std::map<QString, QString>& values);
// Told, on the thread that read it, when a damaged file was moved aside: its path and the
// backup's. One observer for the process (null: nobody); the program tells the user.
using DamagedObserver = std::function<void(const QString& path, const QString& backup)>;
void setDamagedObserver(DamagedObserver observer);

}  // namespace paramfile

}  // namespace zucore::solver
