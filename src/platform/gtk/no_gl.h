// Keeps OpenGL out of the program's own process.
#pragma once

namespace pelta::platform::gtk {

// The popup and the settings window are drawn by WebKit's web process on
// the CPU (hardware acceleration is off), so the program itself needs no
// GL. Yet GTK opens GLX (X11) or EGL (Wayland) when it starts, and WebKit
// opens an EGL display to take the web process's frames; each loads the
// Mesa driver and LLVM with it, about 50 MiB. Without GL here WebKit takes
// the frames in shared memory.
//
// Call before GTK starts and before any other thread runs: it sets GDK_GL
// to "disable" (web processes inherit it; they draw without GTK's GL) and
// has libEGL read an empty vendor list, which it keeps for the life of the
// process. The EGL vendor variable is then put back as it was, so the web
// process, which needs an EGL display, finds the driver. Returns false when
// libEGL can't be loaded (GTK's GL is off all the same).
bool keep_gl_out_of_this_process();

}  // namespace pelta::platform::gtk
