#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QIODevice;

namespace kyd {

// Exit statuses of the screenshot program (8-bit statuses read 255, 254,
// 252, 251, 250). The viewer tells NoDescriptor, OutOfMemory, NoRawFile and
// Saved apart.
enum ScreenshotStatus : int {
    Saved = 0,
    NoDescriptor = -1,  // no path given, the dialog cancelled, or no display to ask on
    BadDescriptor = -2, // cannot be opened, is no regular file reached without a link, or does not hold the five fields
    OutOfMemory = -4,   // the picture of that size cannot be made
    NoRawFile = -5,     // cannot be opened, or holds fewer bytes than the picture
    NotSaved = -6,
};

// What a descriptor holds.
struct ScreenshotDescriptor {
    qint32 width = 0;
    qint32 height = 0;
    QString output; // its suffix chooses the image format
    QString raw;    // the raw RGB888 rows, top row first, each padded to 4 bytes
};

// The five fields (width, height, an unused int32, the output path, the raw
// file's path) as QDataStream writes them; false when the device does not
// hold them all or names no file.
bool readScreenshotDescriptor(QIODevice& device, ScreenshotDescriptor& descriptor);

// The picture the descriptor describes, saved; on success the raw file and
// the file at descriptorPath are deleted. Both names must lie in the
// descriptor's own folder (a relative name is taken there): the raw file a
// regular file reached without a link, the output a new name or a regular
// file, which gets no wider access than the raw file had.
ScreenshotStatus convertScreenshot(const ScreenshotDescriptor& descriptor, const QString& descriptorPath);

// Turns a descriptor (".conv": width, height, an unused int32, the output
// path and the raw RGB888 file's path, written by QDataStream) into the
// image file its output path names, the format chosen by the suffix. Only a
// saved picture deletes the raw file and the descriptor.
ScreenshotStatus convertScreenshot(const QString& descriptorPath);

// The whole program on its arguments (the program's name first): exactly one
// argument is the descriptor, converted silently; otherwise the user picks a
// descriptor in a file dialog and the outcome shows in message boxes.
int runScreenshotProgram(int argc, char** argv);

} // namespace kyd
