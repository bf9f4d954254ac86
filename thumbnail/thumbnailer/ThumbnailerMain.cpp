// 3dtrelk-thumbnailer -s <size> <document> <png>: the thumbnail a file
// manager shows for a project document.

#include "thumbnail/thumbnailer/oxThumbnailPng.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string proxyBesideProgram()
{
    char path[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return std::string();
    std::string folder(path, size_t(length));
    folder.resize(folder.find_last_of('/'));
    // In a build tree the library lies beside the program; installed, in <prefix>/lib/.
    const std::string beside = folder + "/libITrelkQorHandlerProxy.so";
    if (access(beside.c_str(), R_OK) == 0)
        return beside;
    return folder + "/../lib/libITrelkQorHandlerProxy.so";
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long size = argc == 5 && std::strcmp(argv[1], "-s") == 0 ? std::strtol(argv[2], &end, 10) : 0;
    if (size <= 0 || size > 16384 || !end || *end != '\0') {
        std::fprintf(stderr, "usage: 3dtrelk-thumbnailer -s <size> <document> <png>\n");
        return 64;
    }
    return ox::MakeDocumentThumbnail(proxyBesideProgram(), argv[3], uint32_t(size), argv[4]);
}
