// Sanitizer settings of the test programs that hold whatever run starts them
// (CTest, a debugger, a test started by hand).

#include <cstring>

#include <dlfcn.h>
#include <link.h>

extern "C" {

// Qt and the crash tests install signal handlers of their own: ASan must not
// take those signals over. The leak check does not follow the dynamic
// thread-local blocks that __tls_get_addr hands out: GCC 12's runtime now and
// then takes glibc 2.36's blocks for an older layout, reads a range that is
// not mapped and ends the check with "Tracer caught signal 11" after a case
// has passed.
__attribute__((visibility("default"), used)) const char* __asan_default_options()
{
  return "detect_leaks=1:handle_segv=0:handle_sigfpe=0:handle_sigill=0:intercept_tls_get_addr=0";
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

// The leaks of system libraries that LeakSanitizer is not to report are
// listed, each with its reason, in cmake/sanitizer-suppressions/lsan.supp,
// which every test takes through LSAN_OPTIONS.

#if defined(__SANITIZE_ADDRESS__)
// Mesa's GL driver sets up a little state of its own on the first image that
// Qt's GL paint engine uploads, reachable from the driver's globals only. Qt
// unloads the driver when it closes the X display, before the leak check, so
// that state would look lost, and no suppression can name it: the frames of an
// unloaded object have no names. The driver therefore stays loaded to the end.
// So does the OpenCL ICD loader (libOpenCL.so.1), which the OpenCL start-up
// opens and its last stop closes: the loader keeps the platforms it found in
// tables of its own that nothing frees when it is unloaded. And so does Mesa's
// Vulkan driver on the processor (libvulkan_lvp.so), which the Vulkan loader
// opens for the device listing and closes with its instance: the driver grows
// a 128-byte block of its own with realloc, reachable from its globals only.
// Once the driver is unloaded the leak report names no module, or whichever
// library was mapped there since (pocl's libclang-cpp, or one of ours), so no
// suppression could name it without naming that library's own leaks too.
__attribute__((visibility("default"), used)) int dlclose(void* handle)
{
  using Close = int (*)(void*);
  static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
      (std::strstr(map->l_name, "_dri.so") || std::strstr(map->l_name, "/libOpenCL.so") ||
       std::strstr(map->l_name, "/libvulkan_lvp.so")))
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
