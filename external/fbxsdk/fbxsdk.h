#pragma once
// A small scene-conversion API in the shape the FBX exporters use: a manager with IO settings
// and a writer registry, a scene, an importer that reads BVH and an exporter with ten writer
// descriptions, of which FBX 7.5 binary (0), FBX 7.5 ascii (1) and Collada (6) are written.
// Backed by Assimp. No plug-ins are ever loaded.
#include <map>
#include <memory>
#include <string>

namespace fbxsdk {

// Called with the percentage done; the return value is ignored (nothing is ever interrupted).
using FbxProgressCallback = bool (*)(void* args, float percentage, const char* status);

class FbxStatus
{
public:
    enum EStatusCode {
        eSuccess = 0,
        eFailure = 1,
        eInsufficientMemory = 2,
        eInvalidParameter = 3,
        eIndexOutOfRange = 4,
        ePasswordError = 5,
        eInvalidFileVersion = 6,
        eInvalidFile = 7,
    };
    EStatusCode GetCode() const { return code_; }
    const char* GetErrorString() const { return text_.c_str(); }
    void SetCode(EStatusCode code, const std::string& text = std::string())
    {
        code_ = code;
        text_ = text;
    }
    void Clear() { SetCode(eSuccess); }

private:
    EStatusCode code_ = eSuccess;
    std::string text_;
};

class FbxManager;

class FbxIOSettings
{
public:
    static FbxIOSettings* Create(FbxManager* manager, const char* name);
    void Destroy();
    void SetBoolProp(const char* name, bool value) { bools_[name] = value; }
    bool GetBoolProp(const char* name, bool fallback) const;
    const std::string& GetName() const { return name_; }

private:
    explicit FbxIOSettings(std::string name)
        : name_(std::move(name))
    {}
    std::string name_;
    std::map<std::string, bool> bools_;
};

// The writers, by index, as the exporter knows them.
class FbxIOPluginRegistry
{
public:
    int GetWriterFormatCount() const;
    int GetNativeWriterFormat() const;  // FBX 7.5 binary
    bool WriterIsFBX(int index) const;
    const char* GetWriterFormatDescription(int index) const;  // null out of range
};

class FbxManager
{
public:
    static FbxManager* Create();
    void Destroy();
    // "<layer> <version> (Assimp <major>.<minor>.<revision>)"; `full` adds nothing more.
    static const char* GetVersion(bool full = true);
    // The FBX format version the writers produce: 7.5.0.
    static void GetFileFormatVersion(int& major, int& minor, int& revision);

    void SetIOSettings(FbxIOSettings* settings);
    FbxIOSettings* GetIOSettings() const { return settings_; }
    FbxIOPluginRegistry* GetIOPluginRegistry() { return &registry_; }
    // Loads no plug-ins from any folder: false, nothing done.
    bool LoadPluginsDirectory(const char* directory, const char* extensions = nullptr);

    FbxManager(const FbxManager&) = delete;
    FbxManager& operator=(const FbxManager&) = delete;

private:
    FbxManager() = default;
    ~FbxManager();
    FbxIOSettings* settings_ = nullptr;
    FbxIOPluginRegistry registry_;
};

// The folder of the running program, ending in "/".
std::string FbxGetApplicationDirectory();

class FbxScene
{
public:
    static FbxScene* Create(FbxManager* manager, const char* name);
    void Destroy();
    const std::string& GetName() const { return name_; }
    bool IsEmpty() const { return !data_; }

    FbxScene(const FbxScene&) = delete;
    FbxScene& operator=(const FbxScene&) = delete;

    struct Data;

private:
    friend class FbxImporter;
    friend class FbxExporter;
    explicit FbxScene(std::string name);
    ~FbxScene();
    std::string name_;
    std::unique_ptr<Data> data_;
};

class FbxImporter
{
public:
    static FbxImporter* Create(FbxManager* manager, const char* name);
    void Destroy();
    // True when `path` holds BVH text (format -1 detects it from the file; any other format
    // index is refused). The status then says why not.
    bool Initialize(const char* path, int format = -1, FbxIOSettings* settings = nullptr);
    // 0.0.0: the input is never FBX.
    void GetFileVersion(int& major, int& minor, int& revision) const;
    bool IsFBX() const { return false; }
    void SetProgressCallback(FbxProgressCallback callback, void* args = nullptr);
    // Fills `scene` from the initialized file; false with the reader's text in the status.
    bool Import(FbxScene* scene);
    FbxStatus& GetStatus() { return status_; }

private:
    FbxImporter() = default;
    ~FbxImporter() = default;
    std::string path_;
    double frameTime_ = 0;
    bool initialized_ = false;
    FbxProgressCallback callback_ = nullptr;
    void* args_ = nullptr;
    FbxStatus status_;
};

class FbxExporter
{
public:
    static FbxExporter* Create(FbxManager* manager, const char* name);
    void Destroy();
    // True when writer `writerIndex` can write here; false with "<description> cannot be
    // written here; available: ..." otherwise.
    bool Initialize(const char* path, int writerIndex = -1, FbxIOSettings* settings = nullptr);
    // The callback answers false to stop: the export then writes nothing and fails with "the
    // export was cancelled".
    void SetProgressCallback(FbxProgressCallback callback, void* args = nullptr);
    // Writes `scene` (an imported skeleton with its motion) to the initialized path.
    bool Export(FbxScene* scene);
    FbxStatus& GetStatus() { return status_; }

private:
    FbxExporter() = default;
    ~FbxExporter() = default;
    std::string path_;
    int writer_ = -1;
    FbxProgressCallback callback_ = nullptr;
    void* args_ = nullptr;
    FbxStatus status_;
};

}  // namespace fbxsdk
