/*
 * Passes reads and writes straight to the store and answers the rest of the SDK's stream interface
 * with fixed values: always open, no error, no reader or writer ID.
 */
#pragma once

#include "platform/fbxsdk/FbxStream.h"

namespace ox {

class oxFbxPeripheral;

// The stream the content of objects moves through into and out of a store.
class oxFbxStream : public fbx::FbxStream {
public:
    explicit oxFbxStream(oxFbxPeripheral& peripheral) : mPeripheral(peripheral) {}
    EState GetState() override { return eOpen; }
    bool Open(void*) override { return true; }
    bool Close() override { return true; }
    bool Flush() override { return true; }
    size_t Write(const void* data, fbx::FbxUInt64 size) override;
    size_t Read(void* data, fbx::FbxUInt64 size) const override;
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    // Ignored: writes append and reads follow the range beginRead set, so the store alone keeps
    // the position.
    void Seek(const int64_t&, const ESeekPos&) override {}
    int64_t GetPosition() const override { return 0; }
    void SetPosition(int64_t) override {}
    int GetError() const override { return 0; }
    void ClearError() override {}

private:
    oxFbxPeripheral& mPeripheral;
};

} // namespace ox
