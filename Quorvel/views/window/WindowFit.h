// How big the main window opens and how small its content may get, so that
// the whole window, the footer of the settings column included, fits the
// screen it opens on.
#pragma once

#include <QSize>

namespace quorvel::app {

struct WindowFit {
  // The window's size when it opens: as large as it may be up to 1240 × 800.
  QSize initial;
  // The content's minimum: 960 × 640, less where the screen has less room.
  QSize minimumContent;

  bool operator==(const WindowFit&) const = default;
};

// The fit on a screen whose available area is `available`. `titleBar` is the
// height a window manager's title bar may add above the window; `chrome` the
// height the window's own menu bar and toolbar take above the content.
WindowFit fitWindow(const QSize& available, int titleBar, int chrome);

}  // namespace quorvel::app
