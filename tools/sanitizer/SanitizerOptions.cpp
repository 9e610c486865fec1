// Built into every sanitized executable: the options the sanitizers start with, before those of
// ASAN_OPTIONS.
//
// The runtime's watch over __tls_get_addr guesses where a thread-local block of a loaded library
// starts from the block's address alone: a block that happens to begin 16 bytes into a page is
// taken for an old C library's layout, and two words before it are read as its bounds. The
// software OpenGL driver's blocks land there now and then (on some processors in most runs of
// some tests), and the leak check at exit then scans a made-up range and dies ("Tracer caught
// signal 11"). Without the watch those blocks are ordinary heap blocks reached from the thread's
// own table, so the leak check still sees every pointer they hold.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
