/* Times the popup on the hotkey, for startup_memory.sh: presses
 * Ctrl+Alt+V (the default shortcut) with XTest and reports, in
 * milliseconds from the key press, when the window titled "Pelta" is
 * mapped, when it becomes the active window, and when it is first drawn
 * after mapping (a Damage report); then presses Escape and waits until it
 * is hidden again. One line per run: "MAP FOCUS PAINT PRESS", PRESS the
 * press's CLOCK_MONOTONIC time in ms (the clock of the program's timing
 * log lines, PELTA_LOG_TIMING=1). Usage: popup_latency RUNS (exit 1 on a
 * timeout). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Generous: the machine may be loaded. */
enum { kTimeoutMs = 10000, kPauseUs = 300000 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* The popup: titled "Pelta", of the program's own window class instance
 * "pelta" (the tray's XEmbed icon has the same title but its own class). */
static int titled_pelta(Display* display, Window window) {
  char* name = NULL;
  int match = XFetchName(display, window, &name) && name != NULL && strcmp(name, "Pelta") == 0;
  if (name != NULL) XFree(name);
  XClassHint hint = {NULL, NULL};
  if (match && XGetClassHint(display, window, &hint)) {
    match = hint.res_name != NULL && strcmp(hint.res_name, "pelta") == 0;
  }
  if (hint.res_name != NULL) XFree(hint.res_name);
  if (hint.res_class != NULL) XFree(hint.res_class);
  return match;
}

/* The popup's own window: a child of the root, or of a frame of the window
 * manager once it has been shown. */
static Window find_popup(Display* display) {
  Window root, parent, *children = NULL, found = None;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return None;
  }
  for (unsigned i = 0; i < count && found == None; ++i) {
    if (titled_pelta(display, children[i])) {
      found = children[i];
      continue;
    }
    Window *inner = NULL, r, p;
    unsigned inner_count = 0;
    if (!XQueryTree(display, children[i], &r, &p, &inner, &inner_count)) continue;
    for (unsigned j = 0; j < inner_count && found == None; ++j) {
      if (titled_pelta(display, inner[j])) found = inner[j];
    }
    if (inner != NULL) XFree(inner);
  }
  if (children != NULL) XFree(children);
  return found;
}

static Window active_window(Display* display, Atom active) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  Window window = None;
  if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type,
                         &format, &items, &after, &data) == Success &&
      data != NULL && items == 1) {
    window = *(Window*)data;
  }
  if (data != NULL) XFree(data);
  return window;
}

static void tap(Display* display, const KeySym* keys, int count) {
  for (int i = 0; i < count; ++i) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), True, CurrentTime);
  }
  for (int i = count - 1; i >= 0; --i) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, CurrentTime);
  }
  XFlush(display);
}

/* Waits for the next event until `deadline`; 0 on a timeout. */
static int next_event(Display* display, XEvent* event, double deadline) {
  while (!XPending(display)) {
    const double left = deadline - now_ms();
    if (left <= 0) return 0;
    struct pollfd fd = {.fd = ConnectionNumber(display), .events = POLLIN};
    poll(&fd, 1, (int)left + 1);
  }
  XNextEvent(display, event);
  return 1;
}

int main(int argc, char** argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 11;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return fputs("popup_latency: no X display\n", stderr), 1;
  int damage_event, damage_error;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    return fputs("popup_latency: no Damage extension\n", stderr), 1;
  }
  const Window popup = find_popup(display);
  if (popup == None) return fputs("popup_latency: no window titled Pelta\n", stderr), 1;
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(display, popup, StructureNotifyMask);
  XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
  const Damage damage = XDamageCreate(display, popup, XDamageReportNonEmpty);
  const KeySym hotkey[] = {XK_Control_L, XK_Alt_L, XK_v};
  const KeySym escape[] = {XK_Escape};

  for (int run = 0; run < runs; ++run) {
    /* A pause between runs, as between two uses, so one run's hiding is
     * over before the next press. */
    if (run > 0) usleep(kPauseUs);
    XSync(display, False);
    double map = -1, focus = -1, paint = -1;
    const double start = now_ms();
    tap(display, hotkey, 3);
    const double deadline = start + kTimeoutMs;
    XEvent event;
    while (map < 0 || focus < 0 || paint < 0) {
      if (!next_event(display, &event, deadline)) {
        fprintf(stderr, "popup_latency: run %d timed out (map %.1f focus %.1f paint %.1f)\n", run,
                map, focus, paint);
        return 1;
      }
      const double at = now_ms() - start;
      if (event.type == MapNotify && event.xmap.window == popup) {
        map = at;
      } else if (event.type == PropertyNotify && event.xproperty.atom == active) {
        if (focus < 0 && active_window(display, active) == popup) focus = at;
      } else if (event.type == damage_event + XDamageNotify) {
        XDamageSubtract(display, damage, None, None);
        if (map >= 0 && paint < 0) paint = at;
      }
    }
    printf("%.1f %.1f %.1f %.3f\n", map, focus, paint, start);
    fflush(stdout);
    tap(display, escape, 1);
    const double hide_deadline = now_ms() + kTimeoutMs;
    for (;;) {
      if (!next_event(display, &event, hide_deadline)) {
        return fputs("popup_latency: the popup did not hide on Escape\n", stderr), 1;
      }
      if (event.type == UnmapNotify && event.xunmap.window == popup) break;
      if (event.type == damage_event + XDamageNotify) {
        XDamageSubtract(display, damage, None, None);
      }
    }
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  return 0;
}
