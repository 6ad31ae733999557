// Leak checker suppressions for the Qt test programs that list this file. Fontconfig keeps
// a small cache for the life of the process once Qt lays out text; it is freed by nobody
// and is not ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
