/*
 * Converts a motion file by importing it into an FBX scene and exporting that scene with a chosen
 * writer. The manager and the scene are created once and reused by later conversions. The stop
 * function is asked between loading and saving and again during the save. A failed step leaves its
 * reason in error_, which each conversion clears first.
 */
#include "app/export/ytfbxexporter.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "external/fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

// An entry's position is passed on as the writer index, so "Collada DAE (*.dae)" selects writer 6.
// Moving or inserting entries changes which writer a name selects.
const char* const kFormats[] = {
    "FBX binary (*.fbx)",
    "FBX ascii (*.fbx)",
    "FBX encrypted (*.fbx)",
    "FBX 6.0 binary (*.fbx)",
    "FBX 6.0 ascii (*.fbx)",
    "FBX 6.0 encrypted (*.fbx)",
    "Collada DAE (*.dae)",
    "Motion Analysis TRC (*.trc)",
    "Adaptive Optics AOA (*.aoa)",
    "Superfluo MCD (*.mcd)",
};

// The layer reports progress; it goes on unless the conversion's stop says otherwise.
bool goOn(void* stop, float, const char*)
{
    // The pointer is null during import, and the function it points to may be empty; calling an
    // empty std::function would throw, so both are tested before the call.
    const auto* s = static_cast<const std::function<bool()>*>(stop);
    return !(s && *s && (*s)());
}

}  // namespace

YTFbxExporter::YTFbxExporter()
{
    initializeSdkObjects();
}

YTFbxExporter::~YTFbxExporter()
{
    // The scene goes before the manager that created it, because destroying the manager also
    // destroys its objects and would leave scene_ dangling.
    if (scene_)
        scene_->Destroy();
    if (manager_)
        manager_->Destroy();
}

void YTFbxExporter::initializeSdkObjects()
{
    manager_ = FbxManager::Create();
    if (!manager_) {
        std::fprintf(stderr, "Error: Unable to create FBX Manager!\n");
        return;
    }
    // The manager owns these settings from here on; loadScene and saveScene fetch them back with
    // GetIOSettings.
    manager_->SetIOSettings(FbxIOSettings::Create(manager_, "IOSRoot"));
    // No plug-ins are taken from the program's folder.
    scene_ = FbxScene::Create(manager_, "My Scene");
    if (!scene_)
        std::fprintf(stderr, "Error: Unable to create FBX scene!\n");
}

std::vector<std::string> YTFbxExporter::supportedFormats() const
{
    return std::vector<std::string>(std::begin(kFormats), std::end(kFormats));
}

// Finds the name by exact comparison, including case and the file pattern in brackets. An unknown
// name yields 0, the first entry, so callers cannot tell it from a real match there.
int YTFbxExporter::writerIndexOf(const std::string& type)
{
    for (int i = 0; i < static_cast<int>(sizeof kFormats / sizeof kFormats[0]); ++i)
        if (type == kFormats[i])
            return i;
    return 0;
}

bool YTFbxExporter::convert(const std::string& input, const std::string& output, const std::string& type)
{
    return convertWith(input, output, writerIndexOf(type));
}

bool YTFbxExporter::convertWith(const std::string& input, const std::string& output, int writerIndex)
{
    error_.clear();
    if (!manager_ || !scene_) {
        error_ = "the conversion layer could not be set up";
        return false;
    }
    if (!loadScene(manager_, scene_, input.c_str(), &error_))
        return false;
    // The import is not given the stop function, so a cancel made while loading takes effect here,
    // before an exporter is set up for the output path.
    if (stop_ && stop_()) {
        error_ = "the export was cancelled";
        return false;
    }
    return saveScene(manager_, scene_, output.c_str(), writerIndex, false, &error_, &stop_);
}

bool YTFbxExporter::loadScene(FbxManager* manager, FbxScene* scene, const char* path, std::string* error)
{
    int sdkMajor = 0, sdkMinor = 0, sdkRevision = 0;
    FbxManager::GetFileFormatVersion(sdkMajor, sdkMinor, sdkRevision);
    FbxImporter* importer = FbxImporter::Create(manager, "");
    // The -1 leaves it to the SDK to detect the file's format.
    const bool ready = importer->Initialize(path, -1, manager->GetIOSettings());
    // The file's version is read before the result is checked, because the message for an
    // unsupported version prints it.
    int major = 0, minor = 0, revision = 0;
    importer->GetFileVersion(major, minor, revision);
    if (!ready) {
        std::fprintf(stderr, "Call to FbxImporter::Initialize() failed.\n");
        std::fprintf(stderr, "Error returned: %s\n\n", importer->GetStatus().GetErrorString());
        if (importer->GetStatus().GetCode() == FbxStatus::eInvalidFileVersion) {
            std::fprintf(
                stderr, "FBX file format version for this FBX SDK is %d.%d.%d\n", sdkMajor, sdkMinor, sdkRevision);
            std::fprintf(stderr, "FBX file format version for file '%s' is %d.%d.%d\n\n", path, major, minor, revision);
        }
        if (error)
            *error = importer->GetStatus().GetErrorString();
        importer->Destroy();
        return false;
    }
    importer->SetProgressCallback(goOn);
    const bool imported = importer->Import(scene);
    // The text is copied out before Destroy, since the status belongs to the importer.
    if (!imported && error)
        *error = importer->GetStatus().GetErrorString();
    importer->Destroy();
    return imported;
}

bool YTFbxExporter::saveScene(FbxManager* manager, FbxScene* scene, const char* path, int writerIndex, bool embedMedia,
    std::string* error, const std::function<bool()>* stop)
{
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    // An index outside the registry falls back to the first FBX writer whose description contains
    // "ascii", or to the native writer if none does. With 10 registered writers, both -1 and 10
    // take this path, while 9 is used as given.
    if (writerIndex < 0 || writerIndex >= registry->GetWriterFormatCount()) {
        writerIndex = registry->GetNativeWriterFormat();
        for (int i = 0; i < registry->GetWriterFormatCount(); ++i)
            if (registry->WriterIsFBX(i) && std::strstr(registry->GetWriterFormatDescription(i), "ascii")) {
                writerIndex = i;
                break;
            }
    }
    // The settings object is shared through the manager, so its values persist between saves; each
    // save sets them all again, including the embedding choice of this call.
    FbxIOSettings* settings = manager->GetIOSettings();
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Material", true);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Texture", true);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", embedMedia);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Shape", true);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Gobo", true);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Animation", true);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Global_Settings", true);
    if (!exporter->Initialize(path, writerIndex, settings)) {
        std::fprintf(stderr, "Call to FbxExporter::Initialize() failed.\n");
        std::fprintf(stderr, "Error returned: %s\n\n", exporter->GetStatus().GetErrorString());
        if (error)
            *error = exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        return false;
    }
    // The callback takes a plain void pointer, hence the const_cast; goOn turns it back into a
    // pointer to const. The function must stay alive until Export returns, which holds for the
    // member that convertWith passes.
    exporter->SetProgressCallback(goOn, const_cast<std::function<bool()>*>(stop));
    const bool exported = exporter->Export(scene);
    if (!exported && error)
        *error = exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    return exported;
}
