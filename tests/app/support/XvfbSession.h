// A display of the executable test's own: an Xvfb server, the titles of the
// windows shown on it, and control keys sent to one of them, for what only a
// real X server shows (the offscreen platform draws no window titles).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct _XDisplay;

namespace quorvel::testing {

class XvfbSession {
 public:
  // Starts the server on a free display and connects to it; isRunning() says
  // whether that worked.
  XvfbSession();
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool isRunning() const { return connection_ != nullptr; }
  // The DISPLAY value of the server, ":N".
  const QString& display() const { return display_; }
  // The titles (_NET_WM_NAME, else WM_NAME) of the top-level windows shown.
  QStringList shownTitles() const;
  // Gives the shown window titled `title` the keyboard focus and sends it the
  // key `keysym` with Control held; false when no such window is shown.
  bool sendControlKey(const QString& title, unsigned long keysym);

 private:
  QProcess server_;
  QString display_;
  _XDisplay* connection_ = nullptr;
};

}  // namespace quorvel::testing
