#include "viewer/shell/KydLaunch.h"

int main(int argc, char** argv)
{
    return launch(argc, argv);
}
