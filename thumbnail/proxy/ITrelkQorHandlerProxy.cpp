#include "thumbnail/proxy/ITrelkQorHandlerProxy.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

constexpr const char* kThumbnailerFile = "thumbnailers/3dtrelk.thumbnailer";
// A package of its own: the viewer's package "3dtrelk.xml" holds more types
// than the thumbnailer needs, and a user install puts it in this same folder.
constexpr const char* kMimeFile = "mime/packages/3dtrelk-thumbnails.xml";
constexpr const char* kMimeType = "application/x-3dtrelk-project";
// How every file the registration writes begins: what does not carry
// it (an installed entry of the same name) is neither replaced nor removed.
constexpr const char* kEntryMark = "# Registered by libITrelkQorHandlerProxy.so\n";
constexpr const char* kPackageMark = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!-- Registered by libITrelkQorHandlerProxy.so -->\n";

// The provider's entry points, once found.
ox::LPFNGETCLASSOBJECT gGetClassObject = nullptr;
ox::LPFNCANUNLOADNOW gCanUnloadNow = nullptr;
bool gLoaded = false;

void ownAddress()
{}

// The folder of this library (no trailing "/"); empty when unknown.
std::string ownFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ownAddress), &info) || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return std::string();
    const std::string path(resolved);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string userDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

bool isFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

enum class Owner { None, Ours, Other };

// Whether path exists and whether the registration wrote it (how it begins).
Owner ownerOf(const std::string& path, const std::string& mark)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return Owner::None;
    if (!S_ISREG(status.st_mode))
        return Owner::Other;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return Owner::Other;
    std::string head(mark.size(), '\0');
    const size_t read = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    return read == mark.size() && head == mark ? Owner::Ours : Owner::Other;
}

// Creates every missing folder of path's parent.
int makeParents(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// Writes the file whole through a temporary name, so that a reader never
// sees half of it; 0 or the system error.
int writeFile(const std::string& path, const std::string& contents)
{
    if (const int error = makeParents(path))
        return error;
    const std::string temporary = path + ".new";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return errno;
    const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        std::remove(temporary.c_str());
    return error;
}

// A path as one argument of a desktop entry's Exec line.
std::string quotedForExec(const std::string& path)
{
    std::string quoted = "\"";
    // Inside quotes '"', '`' and '$' take a backslash, and a backslash is
    // itself escaped once more by the string rule of the file; '%' doubles.
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// Runs update-mime-database on the folder (arguments passed as they are,
// no shell); 0 when it succeeded.
int updateMimeDatabase(const std::string& folder)
{
    char program[] = "update-mime-database";
    std::string argument = folder;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (const int error = posix_spawnp(&child, program, nullptr, nullptr, argv, environ))
        return error;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return errno;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ECHILD;
}

void loadProvider()
{
    if (gLoaded)
        return;
    const std::string folder = ownFolder();
    if (folder.empty())
        return;
    void* provider = dlopen((folder + "/libITrelkQorHandler.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!provider)
        return;
    gGetClassObject = reinterpret_cast<ox::LPFNGETCLASSOBJECT>(dlsym(provider, "DllGetClassObject"));
    gCanUnloadNow = reinterpret_cast<ox::LPFNCANUNLOADNOW>(dlsym(provider, "DllCanUnloadNow"));
    if (gGetClassObject && gCanUnloadNow)
        gLoaded = true;
    else
        gGetClassObject = nullptr, gCanUnloadNow = nullptr;
}

} // namespace

extern "C" ox::HRESULT DllRegisterServer()
{
    const std::string folder = ownFolder();
    if (folder.empty())
        return ox::S_FALSE;
    // Installed: <prefix>/lib/ beside <prefix>/bin/; in a build tree the
    // program lies beside the library.
    std::string program = folder + "/../bin/3dtrelk-thumbnailer";
    if (!isFile(program))
        program = folder + "/3dtrelk-thumbnailer";
    char resolved[PATH_MAX];
    if (realpath(program.c_str(), resolved))
        program = resolved;

    const std::string data = userDataFolder();
    const std::string thumbnailer = std::string(kEntryMark) + "[Thumbnailer Entry]\n" +
                                    "TryExec=" + quotedForExec(program) + "\n" + "Exec=" + quotedForExec(program) +
                                    " -s %s %i %o\n" + "MimeType=" + kMimeType + ";\n";
    const std::string mime =
        std::string(kPackageMark) + "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
        "  <mime-type type=\"" + kMimeType + "\">\n" + "    <comment>3D Trelk project</comment>\n" +
        "    <generic-icon name=\"application-x-generic\"/>\n" + "    <magic priority=\"60\">\n" +
        "      <match type=\"string\" value=\"OX 3dTRELK\" offset=\"0\"/>\n" + "    </magic>\n" +
        "    <glob pattern=\"*.qor3d\"/>\n" + "  </mime-type>\n" + "</mime-info>\n";
    // An entry that an installation put here already names the thumbnailer.
    if (ownerOf(data + "/" + kThumbnailerFile, kEntryMark) != Owner::Other)
        if (const int error = writeFile(data + "/" + kThumbnailerFile, thumbnailer))
            return ox::HRESULT_FROM_ERRNO(error);
    if (const int error = writeFile(data + "/" + kMimeFile, mime))
        return ox::HRESULT_FROM_ERRNO(error);
    if (const int error = updateMimeDatabase(data + "/mime"))
        return ox::HRESULT_FROM_ERRNO(error);
    return ox::S_OK;
}

extern "C" ox::HRESULT DllUnregisterServer()
{
    const std::string data = userDataFolder();
    for (const auto& [file, mark] : {std::pair<const char*, const char*>(kThumbnailerFile, kEntryMark),
                                     std::pair<const char*, const char*>(kMimeFile, kPackageMark)}) {
        const std::string path = data + "/" + file;
        if (ownerOf(path, mark) == Owner::Ours && std::remove(path.c_str()) != 0 && errno != ENOENT)
            return ox::HRESULT_FROM_ERRNO(errno);
    }
    // The type stays in the database's caches until they are rebuilt.
    struct stat status {};
    if (stat((data + "/mime/packages").c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        if (const int error = updateMimeDatabase(data + "/mime"))
            return ox::HRESULT_FROM_ERRNO(error);
    return ox::S_OK;
}

extern "C" ox::HRESULT DllGetClassObject(const ox::CLSID& clsid, const ox::IID& iid, void** object)
{
    loadProvider();
    if (!gGetClassObject) {
        if (object)
            *object = nullptr;
        return ox::CLASS_E_CLASSNOTAVAILABLE;
    }
    return gGetClassObject(clsid, iid, object);
}

extern "C" ox::HRESULT DllCanUnloadNow()
{
    loadProvider();
    return gCanUnloadNow ? gCanUnloadNow() : ox::S_OK;
}
