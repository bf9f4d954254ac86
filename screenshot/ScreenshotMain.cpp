#include "screenshot/ScreenshotConverter.h"

// 3DTrelkScreenshot: turns a raw screenshot the viewer wrote into an image file.
int main(int argc, char** argv)
{
    return kyd::runScreenshotProgram(argc, argv);
}
