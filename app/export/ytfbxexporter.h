#pragma once
// One BVH file to a scene file through the conversion layer: made afresh for each file, it
// holds the layer's manager and scene for that one conversion.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fbxsdk {
class FbxManager;
class FbxScene;
}  // namespace fbxsdk

class YTFbxExporter
{
public:
    YTFbxExporter();
    virtual ~YTFbxExporter();

    // The ten type names, in the order of their writer indexes.
    virtual std::vector<std::string> supportedFormats() const;
    // A type name's writer index; 0 for a name not known.
    static int writerIndexOf(const std::string& type);

    // Reads the BVH file `input` and writes `output` (created or truncated) in the type's
    // format. False, with error(), when it could not be read or written.
    bool convert(const std::string& input, const std::string& output, const std::string& type);
    // The same with a writer index; one out of range falls back to the first FBX ascii writer.
    bool convertWith(const std::string& input, const std::string& output, int writerIndex);
    // Asked between the steps of a conversion: true stops it (it fails with "the export was
    // cancelled" and writes nothing more).
    void setStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    const std::string& error() const { return error_; }

    static bool loadScene(
        fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene, const char* path, std::string* error = nullptr);
    static bool saveScene(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene, const char* path, int writerIndex,
        bool embedMedia, std::string* error = nullptr, const std::function<bool()>* stop = nullptr);

    YTFbxExporter(const YTFbxExporter&) = delete;
    YTFbxExporter& operator=(const YTFbxExporter&) = delete;

private:
    void initializeSdkObjects();

    fbxsdk::FbxManager* manager_ = nullptr;
    fbxsdk::FbxScene* scene_ = nullptr;
    std::string error_;
    std::function<bool()> stop_;
};
