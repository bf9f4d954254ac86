// An update library as the launcher meets it, built once per behaviour
// (OX_STUB_MODE): 1 returns 7, 2 throws the int 42, 3 throws a standard
// exception, 4 throws a string, 5 exports no `launch`. Each writes the
// arguments it received, one a line, to the file $OX_STUB_ARGUMENTS.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

[[maybe_unused]] void recordArguments(int argc, char** argv)
{
    const char* path = std::getenv("OX_STUB_ARGUMENTS");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%d\n", argc);
        for (int i = 0; i < argc; ++i)
            std::fprintf(file, "%s\n", argv[i]);
        std::fclose(file);
    }
}

} // namespace

#if OX_STUB_MODE != 5
extern "C" __attribute__((visibility("default"))) int launch(int argc, char** argv)
{
    recordArguments(argc, argv);
#if OX_STUB_MODE == 1
    return 7;
#elif OX_STUB_MODE == 2
    throw 42;
#elif OX_STUB_MODE == 3
    throw std::runtime_error("no viewer today");
#else
    throw std::string("a plain string");
#endif
}
#else
extern "C" __attribute__((visibility("default"))) int launchSomethingElse()
{
    return 3;
}
#endif
