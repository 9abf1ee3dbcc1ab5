/* A program that copies one text the way toolkits do: the CLIPBOARD is
 * owned by an unmapped window of its own (without _NET_WM_PID), which
 * answers TARGETS and the UTF-8 text targets until another program takes
 * the clipboard, then the program exits 0. Each target asked for is
 * appended to LOG_FILE as one line, so a test sees whether the text was
 * read. Usage: e2e_copy_source TEXT LOG_FILE */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

static void log_target(const char* path, Display* display, Atom target) {
  char* name = XGetAtomName(display, target);
  FILE* log = fopen(path, "a");
  if (log != NULL) {
    fprintf(log, "%s\n", name != NULL ? name : "?");
    fclose(log);
  }
  if (name != NULL) XFree(name);
}

/* A server timestamp: the time of a property change on our own window. */
static Time server_time(Display* display, Window window) {
  XEvent event;
  XSelectInput(display, window, PropertyChangeMask);
  XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, NULL, 0);
  XWindowEvent(display, window, PropertyChangeMask, &event);
  return event.xproperty.time;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: e2e_copy_source TEXT LOG_FILE\n", stderr);
    return 2;
  }
  const char* text = argv[1];
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("e2e_copy_source: no X display\n", stderr);
    return 1;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom texts[] = {XInternAtom(display, "UTF8_STRING", False),
                        XInternAtom(display, "text/plain;charset=utf-8", False)};
  XSetSelectionOwner(display, clipboard, window, server_time(display, window));
  if (XGetSelectionOwner(display, clipboard) != window) {
    fputs("e2e_copy_source: could not take the clipboard\n", stderr);
    return 1;
  }
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) break;
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent* request = &event.xselectionrequest;
    log_target(argv[2], display, request->target);
    XSelectionEvent reply = {.type = SelectionNotify,
                             .display = display,
                             .requestor = request->requestor,
                             .selection = request->selection,
                             .target = request->target,
                             .property = None,
                             .time = request->time};
    const Atom property = request->property != None ? request->property : request->target;
    if (request->target == targets) {
      const Atom offered[] = {targets, texts[0], texts[1]};
      XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                      (const unsigned char*)offered, 3);
      reply.property = property;
    } else if (request->target == texts[0] || request->target == texts[1]) {
      XChangeProperty(display, request->requestor, property, request->target, 8, PropModeReplace,
                      (const unsigned char*)text, (int)strlen(text));
      reply.property = property;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&reply);
    XFlush(display);
  }
  XCloseDisplay(display);
  return 0;
}
