// A kernel library as the update library probes it: with OX_STUB_STORE it
// exports `csNoStore` (a build that updates itself), else it does not.
#ifdef OX_STUB_STORE
extern "C" __attribute__((visibility("default"))) const int csNoStore = 1;
#endif
extern "C" __attribute__((visibility("default"))) int oxStubKernelLoaded()
{
    return 1;
}
