#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <string>

namespace ox {

class oxIoDevice;

// The scene-stream file format over buffered device primitives: the "VEB"
// header, the record framing and the version gates. Subclasses implement the
// primitives over a device (file stream, universal stream).
class OX_SCENEGRAPH_API oxStream : public oxBaseStream {
public:
    explicit oxStream(oxCatalog<oxImage>* images = nullptr);
    ~oxStream() override;

    uint64_t GetImageBufferNext() const override;
    void setStreamError() override;
    uint64_t GetRemainingBytes() const override;

    [[nodiscard]] virtual bool Load(oxIoDevice& device, const std::string& fileName);
    [[nodiscard]] virtual bool Save(oxIoDevice& device, const std::string& fileName, bool noHeader);
    // Reads text up to and including its NUL; the length counts the NUL.
    virtual void readNullTerminatedString(int& length, char*& text) = 0;
    virtual void writeNullTerminatedString(int length, const char* text) = 0;
    virtual void readData(int elementSize, int count, void* destination) = 0;
    virtual void writeSwappedData(int elementSize, int count, const void* source) = 0;
    virtual void writeData(int elementSize, int count, const void* source) = 0;
    virtual void flushWriteBuffer() = 0;
    virtual bool hasRemainingData() = 0;
    virtual uint64_t getCurrentStreamOffset() const = 0;
    virtual uint64_t getStreamSize() const = 0;

    bool hasStreamError() const { return mStreamError; }

    // The checks that refuse a save, run without writing anything: the version
    // (never newer than the newest this library reads; with a header, 6.00 or
    // later and a header that reads back as the same version), then the
    // registration pass and every record's size (oxBaseStream::kMaxRecordSize).
    // False with a CRITICAL record. Save runs them itself before its first
    // byte; a caller that empties its target before saving calls this first.
    [[nodiscard]] bool CanSave(bool noHeader);

    using oxBaseStream::Load;
    using oxBaseStream::Save;

protected:
    [[nodiscard]] bool save(bool noHeader);
    // Fills header with the text and NUL to write (unless noHeader).
    bool checkVersionToWrite(bool noHeader, char (&header)[oxStreamVersion::LENGTH_V6]);
    [[nodiscard]] bool load();
    void clearStreamError()
    {
        mStreamError = false;
        clearReadFailure();
    }

    void readle(int elementSize, int count, void* destination) { readData(elementSize, count, destination); }
    void writele(int elementSize, int count, const void* source) { writeData(elementSize, count, source); }

    void readRaw(int elementSize, int count, void* destination) override;
    void writeRaw(int elementSize, int count, const void* source) override;

private:
    bool mStreamError = false;
};

} // namespace ox
