/*
 * Runs a private Xvfb server and reaches it through Xlib. The constructor starts the server, reads
 * the display number it prints and connects. shownTitles() and sendControlKey() both walk the
 * viewable children of the root window through shownTopLevels() and name them through titleOf().
 * If any start step fails, connection_ stays null, and both methods answer empty or false.
 */
#include "XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QThread>
#include <vector>

namespace quorvel::testing {

namespace {

// The shown children of the root window.
std::vector<Window> shownTopLevels(Display* display) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> shown;
  // When XQueryTree fails nothing was allocated, so the empty list returns before any XFree.
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // Only windows whose map state is IsViewable count; unmapped ones are left out.
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      shown.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return shown;
}

// Tries _NET_WM_NAME as UTF-8 first, up to 1024 longs, then WM_NAME decoded as local 8-bit;
// answers an empty string when neither is set.
QString titleOf(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data) {
    const QString title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const QString title = QString::fromLocal8Bit(name);
    XFree(name);
    return title;
  }
  return {};
}

}  // namespace

// "-displayfd 1" has Xvfb write the display number on its standard output once it listens;
// "-nolisten tcp" keeps it to local connections.
XvfbSession::XvfbSession() {
  // Xvfb writes the number of the display it found free once it listens.
  server_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                 QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  if (!server_.waitForStarted(10000)) return;
  QByteArray number;
  while (!number.contains('\n') && server_.waitForReadyRead(10000)) number += server_.readAllStandardOutput();
  // Without a full line, display_ stays empty and connection_ null, so isRunning() is false.
  if (!number.contains('\n')) return;
  display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
  connection_ = XOpenDisplay(display_.toLocal8Bit().constData());
}

XvfbSession::~XvfbSession() {
  // The connection is closed before the server is terminated.
  if (connection_) XCloseDisplay(connection_);
  server_.terminate();
  server_.waitForFinished(10000);
}

QStringList XvfbSession::shownTitles() const {
  QStringList titles;
  if (!connection_) return titles;
  for (Window window : shownTopLevels(connection_)) {
    const QString title = titleOf(connection_, window);
    // Windows without any title are left out.
    if (!title.isEmpty()) titles << title;
  }
  return titles;
}

bool XvfbSession::sendControlKey(const QString& title, unsigned long keysym) {
  if (!connection_) return false;
  for (Window window : shownTopLevels(connection_)) {
    // The first shown window whose title matches exactly is the only one that gets the keys.
    if (titleOf(connection_, window) != title) continue;
    XSetInputFocus(connection_, window, RevertToParent, CurrentTime);
    // XSync pushes the focus request to the server before the wait begins.
    XSync(connection_, False);
    // The window takes the focus before the key arrives.
    QThread::msleep(300);
    XKeyEvent key{};
    key.display = connection_;
    key.window = window;
    key.root = DefaultRootWindow(connection_);
    key.subwindow = 0;
    key.time = CurrentTime;
    key.same_screen = True;
    // ControlMask in the state makes the key arrive as Control held with it; the keycode is looked
    // up from the keysym on this display.
    key.state = ControlMask;
    key.keycode = XKeysymToKeycode(connection_, keysym);
    for (int type : {KeyPress, KeyRelease}) {
      key.type = type;
      XSendEvent(connection_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                 reinterpret_cast<XEvent*>(&key));
    }
    // Flushes both the press and the release to the server before answering true.
    XSync(connection_, False);
    return true;
  }
  return false;
}

}  // namespace quorvel::testing
