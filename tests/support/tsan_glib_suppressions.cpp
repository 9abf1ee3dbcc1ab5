// ThreadSanitizer suppressions for test programs that run GLib's D-Bus code
// on several threads: Debian's GLib is not built with ThreadSanitizer, so
// its own locks (futex-based GMutex, atomics) are invisible to it and every
// allocation or socket call GLib makes on its worker thread looks like a
// race. Only calls made from inside these libraries are ignored; races in
// this program's code, callbacks run by GLib included, are still reported.
// Linked into a test program, it applies however the program is started.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libgio-2.0.so\n"
         "called_from_lib:libgobject-2.0.so\n";
}
