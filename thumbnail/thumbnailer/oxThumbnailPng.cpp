#include "thumbnail/thumbnailer/oxThumbnailPng.h"

#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace ox {

bool WriteBitmapAsPng(HBITMAP bitmap, const std::string& path)
{
    const BITMAPINFOHEADER* header = GetDIBHeader(bitmap);
    const uint8_t* bits = GetDIBBits(bitmap);
    if (!header || !bits || header->biBitCount != 32 || header->biWidth <= 0 || header->biHeight == 0)
        return false;
    const int width = header->biWidth;
    const bool bottomUp = header->biHeight > 0;
    const int height = bottomUp ? header->biHeight : -header->biHeight;

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(width) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bits + size_t(bottomUp ? height - 1 - y : y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            row[size_t(3 * x)] = in[4 * x + 2];
            row[size_t(3 * x + 1)] = in[4 * x + 1];
            row[size_t(3 * x + 2)] = in[4 * x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

int MakeDocumentThumbnail(const std::string& proxyPath, const std::string& document, uint32_t size,
                          const std::string& png)
{
    // The proxy stays loaded: the provider it loaded cannot be told apart.
    void* proxy = dlopen(proxyPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!proxy) {
        std::fprintf(stderr, "3dtrelk-thumbnailer: %s\n", dlerror());
        return 2;
    }
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(proxy, "DllGetClassObject"));
    static constexpr CLSID kProvider = {0x5C2E8A41, 0x7D3F, 0x4B69, {0xA0, 0xE5, 0x93, 0xF1, 0xC6, 0xB8, 0xD2, 0x47}};
    IClassFactory* factory = nullptr;
    if (!getClassObject || getClassObject(kProvider, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
        std::fprintf(stderr, "3dtrelk-thumbnailer: no thumbnail provider beside %s\n", proxyPath.c_str());
        return 2;
    }
    IInitializeWithStream* initialize = nullptr;
    IThumbnailProvider* provider = nullptr;
    IStream* stream = nullptr;
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    HRESULT result = factory->CreateInstance(nullptr, IID_IInitializeWithStream, reinterpret_cast<void**>(&initialize));
    if (result == S_OK)
        result = CreateStreamOnFile(document.c_str(), &stream);
    if (result == S_OK)
        result = initialize->Initialize(stream, 0);
    if (result == S_OK)
        result = initialize->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider));
    if (result == S_OK)
        result = provider->GetThumbnail(size, &bitmap, &alpha);
    int code = 0;
    if (result != S_OK) {
        std::fprintf(stderr, "3dtrelk-thumbnailer: no thumbnail in %s (0x%08x)\n", document.c_str(), unsigned(result));
        code = 1;
    } else if (!WriteBitmapAsPng(bitmap, png)) {
        std::fprintf(stderr, "3dtrelk-thumbnailer: cannot write %s\n", png.c_str());
        code = 1;
    }
    DeleteObject(bitmap);
    if (provider)
        provider->Release();
    if (stream)
        stream->Release();
    if (initialize)
        initialize->Release();
    factory->Release();
    return code;
}

} // namespace ox
