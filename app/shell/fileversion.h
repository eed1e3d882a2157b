#pragma once

#include <QString>
#include <cstdint>
#include <memory>

// Reader of the version texts of a program file.
class FileVersion
{
public:
    virtual QString companyName() const = 0;
    virtual QString productName() const = 0;
    virtual QString internalName() const = 0;
    virtual QString productVersion() const = 0;
    virtual QString originalFileName() const = 0;
    virtual QString fileDescription() const = 0;
    virtual QString fileVersion() const = 0;
    virtual QString legalCopyright() const = 0;
    virtual QString lastChange() const = 0;
    virtual ~FileVersion() = default;
};

// Reads the version block our build embeds in every binary.
class WinFileVersion : public FileVersion
{
public:
    WinFileVersion();
    ~WinFileVersion() override;

    // Loads the block of the file. False as long as no block is loaded; once one is, later
    // calls return true and keep the first file.
    bool open(const QString& path);

    QString companyName() const override;
    QString productName() const override;
    QString internalName() const override;
    QString productVersion() const override;
    QString originalFileName() const override;
    QString fileDescription() const override;
    QString fileVersion() const override;
    QString legalCopyright() const override;
    QString lastChange() const override;

private:
    struct Record;
    QString queryValue(const char* key) const;

    std::unique_ptr<Record> record_;
};

// Kind 1: a reader of the program's own file; null when the file is missing or its block
// does not load. Other kinds give null. The caller deletes the reader.
FileVersion* createFileVersion(int kind);
