#pragma once

// libcurl is opened at the first call into it, not with this library: with
// its thirty dependencies it took more of a start than everything else the
// viewer maps for the web client, and the viewer starts the web client only
// once it has something to send. The functions this library calls are its
// own forwarders (oxCurlLibrary.cpp) that open libcurl once; when it cannot
// be opened they fail as libcurl fails, and the first of them says why.
namespace ox::http::detail {

// Opens the shared library of that file name, as dlopen does; null when it
// cannot. Null restores dlopen.
using CurlLibraryOpener = void* (*)(const char* file);
// Takes effect only before the first call into libcurl: one process opens
// it once.
void setCurlLibraryOpener(CurlLibraryOpener opener);

// The file name libcurl is opened under.
extern const char* const kCurlLibraryFile;

} // namespace ox::http::detail
