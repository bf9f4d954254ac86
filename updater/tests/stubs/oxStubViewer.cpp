// A viewer library as the update library starts it: with OX_STUB_LAUNCH its
// `launch` writes the arguments it received, one a line after their count,
// to $OX_STUB_ARGUMENTS and returns 5.
#include <cstdio>
#include <cstdlib>

#ifdef OX_STUB_LAUNCH
extern "C" __attribute__((visibility("default"))) int launch(int argc, char** argv)
{
    if (const char* path = std::getenv("OX_STUB_ARGUMENTS"))
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%d\n", argc);
            for (int i = 0; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fclose(file);
        }
    return 5;
}
#else
extern "C" __attribute__((visibility("default"))) int notTheLaunch()
{
    return 0;
}
#endif
