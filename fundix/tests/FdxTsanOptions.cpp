// Under the race detector: Qt is not instrumented, and the directory
// chooser's model reads folders on Qt's own worker threads, handing the
// results over with futexes the detector cannot see. Memory calls made
// from such libraries are left out, so that the findings are those of our
// own code (the window layer's tests do the same).
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
