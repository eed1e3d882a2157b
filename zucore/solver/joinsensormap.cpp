/*
 * Stores a joint-to-sensor table as XML and converts between its two directions. The two maps are
 * not kept in step: load() and the JointMap constructor fill only the joint side, and the update
 * methods carry entries across when called. save() writes the joint side.
 */
#include "zucore/solver/joinsensormap.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "common/xmlguard/xmlguard.h"
#include "zucore/solver/bonename.h"

namespace zucore::solver {

// The result of load() is not kept, so a failed read shows only as an empty map.
JoinSensorMap::JoinSensorMap(const std::string& path) { load(path); }

JoinSensorMap::JoinSensorMap(const JointMap& joints) : joints_(joints) {}

bool JoinSensorMap::load(const std::string& path) {
    QByteArray bytes;
    QString why;
    if (!xmlguard::readFile(QString::fromLocal8Bit(path.c_str()), &bytes, &why) ||
        !xmlguard::withinLimits(bytes, &why)) {
        // A missing file fails silently; the warning is for a file that exists but was refused.
        if (QFile::exists(QString::fromLocal8Bit(path.c_str())))
            qWarning() << "sensor map refused:" << QString::fromLocal8Bit(path.c_str()) << why;
        return false;
    }
    QXmlStreamReader xml(bytes);
    JointMap parsed;
    int skipped = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Join")) continue;
        bool tagOk = false;
        const int joint = xml.attributes().value(QLatin1String("tag")).toInt(&tagOk, 10);
        const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        if (xml.hasError()) break;
        bool idOk = true;
        // An empty element stands for sensor id 0 and is not counted as skipped.
        const int id = text.isEmpty() ? 0 : text.toInt(&idOk, 10);
        // Tag 166 with id 255 is kept; tag 167 or id 256 is skipped.
        if (!tagOk || joint < 0 || joint >= kBoneCount || !idOk || id < 0 || id > 255) {
            ++skipped;
            continue;
        }
        // A joint listed twice keeps its last id.
        parsed[joint] = static_cast<uint8_t>(id);
    }
    if (xml.hasError()) return false;
    joints_ = std::move(parsed);
    skipped_ = skipped;
    return true;
}

bool JoinSensorMap::save(const std::string& path) {
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // With joint entries present, changes made only to the sensor map are not written; call
    // updateJointMap() first.
    if (joints_.empty() && !sensors_.empty()) updateJointMap();
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("VexoBoneSensorMap"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("JoinSensorMap"));
    xml.writeAttribute(QStringLiteral("count"), QString::number(joints_.size()));
    for (const auto& [joint, id] : joints_) {
        xml.writeStartElement(QStringLiteral("Join"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromStdString(boneNameFromIndex(joint)));
        xml.writeAttribute(QStringLiteral("tag"), QString::number(joint));
        xml.writeCharacters(QString::number(id));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Adds and overwrites but does not clear, so old sensor entries remain. Joints are visited in
// ascending order: if joints 3 and 7 both have id 5, sensor 5 ends up at joint 7.
void JoinSensorMap::updateSensorMap() {
    for (const auto& [joint, id] : joints_) sensors_[id] = joint;
}

// Likewise leaves old entries in place; a joint shared by two sensors keeps the higher id.
void JoinSensorMap::updateJointMap() {
    for (const auto& [id, joint] : sensors_) joints_[joint] = id;
}

}  // namespace zucore::solver
