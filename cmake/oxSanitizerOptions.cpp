// Sanitizer settings of the test programs. They are compiled in rather than
// passed through the tests' environment, which CTest's test discovery cannot
// carry more than one entry of.

#include <cstring>

#include <dlfcn.h>
#include <link.h>

extern "C" {

// Qt and the crash tests install signal handlers of their own: ASan must not
// take those signals over.
__attribute__((visibility("default"), used)) const char* __asan_default_options()
{
  return "detect_leaks=1:handle_segv=0:handle_sigfpe=0:handle_sigill=0";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options()
{
  return "print_stacktrace=1";
}

// Stop at the first race, with the stack of both sides of a deadlock.
__attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
  return "halt_on_error=1:second_deadlock_stack=1";
}

// Leaks of third-party libraries, none of them ours, that would fail every
// case at exit: the system libraries under Qt's platform plugins (D-Bus,
// fontconfig) keep caches for the life of the process; Qt's offscreen
// platform plugin drops a small record with Qt's and FreeType's font data
// hanging off it; OpenCASCADE (libTK*) keeps allocations in static tables
// until the process ends. OpenCTM 1.0.3 loses a work array when an MG1
// image's vertex block is damaged.
__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libqoffscreen.so\nleak:libTK\nleak:libopenctm.so\n";
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa's GL driver sets up a little state of its own on the first image that
// Qt's GL paint engine uploads, reachable from the driver's globals only. Qt
// unloads the driver when it closes the X display, before the leak check, so
// that state would look lost, and no suppression can name it: the frames of an
// unloaded object have no names. The driver therefore stays loaded to the end.
// So does the OpenCL ICD loader (libOpenCL.so.1), which the OpenCL start-up
// opens and its last stop closes: the loader keeps the platforms it found in
// tables of its own that nothing frees when it is unloaded.
__attribute__((visibility("default"), used)) int dlclose(void* handle)
{
  using Close = int (*)(void*);
  static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
      (std::strstr(map->l_name, "_dri.so") || std::strstr(map->l_name, "/libOpenCL.so")))
    return 0;
  return next(handle);
}
#endif

// OpenCASCADE meshes faces on TBB's worker threads, and the system's TBB is
// not built with ThreadSanitizer: its own hand-offs between workers and the
// freeing of its tables at exit look like races. Qt is not built with it
// either: QThread::wait() hands over through Qt's own futex mutex, so the
// destruction of a joined thread's wait condition looks like a race with the
// finishing thread's wake-up.
__attribute__((visibility("default"), used)) const char* __tsan_default_suppressions()
{
  return "called_from_lib:libtbb.so.12\nrace:libtbb.so.12\nrace:QWaitCondition::~QWaitCondition\n";
}
}
