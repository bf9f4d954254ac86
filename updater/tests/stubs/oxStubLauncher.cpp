// A launcher as the update procedure starts it: appends its arguments, one a
// line and then "--", to $OX_STUB_LAUNCHES; with "--hold" first it stays
// until killed (an instance that runs), at most 60 s.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--hold") == 0) {
        sleep(60);
        return 0;
    }
    if (const char* path = std::getenv("OX_STUB_LAUNCHES"))
        if (FILE* file = std::fopen(path, "a")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fprintf(file, "--\n");
            std::fclose(file);
        }
    return 0;
}
