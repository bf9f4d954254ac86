// The provider reads any file a file manager hands it: header, index and
// picture come from the fuzzer's bytes.

#include "thumbnail/handler/ITrelkQorHandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A read-only stream over the fuzzer's bytes, which it does not own. It lives on the stack of the
// test function, so Release only counts and never deletes.
class FuzzStream final : public ox::IStream {
public:
    FuzzStream(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    ox::HRESULT QueryInterface(const ox::IID&, void** object) override
    {
        *object = nullptr;
        return ox::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++mReferences; }
    uint32_t Release() override { return --mReferences; }

    ox::HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        // Seek allows positions past the end, where the plain subtraction would wrap to a huge
        // count.
        const uint64_t left = mPosition < mSize ? mSize - mPosition : 0;
        const uint32_t count = uint32_t(std::min<uint64_t>(size, left));
        if (count)
            std::memcpy(buffer, mData + mPosition, count);
        mPosition += count;
        if (read)
            *read = count;
        return count == size ? ox::S_OK : ox::S_FALSE;
    }
    ox::HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        const int64_t base = origin == ox::STREAM_SEEK_SET   ? 0
                             : origin == ox::STREAM_SEEK_CUR ? int64_t(mPosition)
                                                             : int64_t(mSize);
        // The base is never negative, so only a forward move can overflow, and it is tested
        // without adding. A backward move is refused when it passes the start: base 10 and move
        // -11 give -1, and the position stays at 10.
        if (move > 0 ? base > INT64_MAX - move : base + move < 0)
            return ox::STG_E_INVALIDFUNCTION;
        mPosition = uint64_t(base + move);
        if (newPosition)
            *newPosition = mPosition;
        return ox::S_OK;
    }

private:
    const uint8_t* mData;
    uint64_t mSize;
    uint64_t mPosition = 0;
    uint32_t mReferences = 1;
};

} // namespace

// A file manager runs one decode per file it shows: an input that makes the
// provider take more than a few hundred megabytes, or more than a few
// seconds, is a finding, not a slow run, so the limits hold whatever the
// command line says.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Static, because libFuzzer goes on using the argument array and the limit strings after this
    // function has returned.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char mallocLimit[] = "-malloc_limit_mb=128";
    static char rssLimit[] = "-rss_limit_mb=1024";
    static char timeLimit[] = "-timeout=10";
    for (char* limit : {mallocLimit, rssLimit, timeLimit}) {
        const char* end = std::strchr(limit, '=');
        // Compares only the text before the '=', so an argument \"-rss_limit_mb=2048\" keeps the
        // default of 1024 from being added.
        const bool given = std::any_of(arguments.begin(), arguments.end(), [&](const char* argument) {
            return std::strncmp(argument, limit, size_t(end - limit)) == 0;
        });
        if (!given)
            arguments.push_back(limit);
    }
    *argc = int(arguments.size());
    // Added after argc is taken, so the closing null is not counted as an argument.
    arguments.push_back(nullptr);
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ox::IClassFactory* factory = nullptr;
    if (DllGetClassObject(ox::CLSID_ITrelkQorHandler, ox::IID_IClassFactory, reinterpret_cast<void**>(&factory)) !=
        ox::S_OK)
        return 0;
    ox::IInitializeWithStream* init = nullptr;
    ox::IThumbnailProvider* provider = nullptr;
    if (factory->CreateInstance(nullptr, ox::IID_IInitializeWithStream, reinterpret_cast<void**>(&init)) == ox::S_OK &&
        init->QueryInterface(ox::IID_IThumbnailProvider, reinterpret_cast<void**>(&provider)) == ox::S_OK) {
        // The handler must let go of this stream before the block ends. GetThumbnail does so on
        // every return path; otherwise the handler's destructor, run by the last Release below,
        // would call a dead object.
        FuzzStream stream(data, size);
        init->Initialize(&stream, 0);
        ox::HBITMAP bitmap = nullptr;
        ox::WTS_ALPHATYPE alpha{};
        provider->GetThumbnail(96, &bitmap, &alpha);
        ox::DeleteObject(bitmap);
        provider->Release();
    }
    if (init)
        init->Release();
    factory->Release();
    return 0;
}
