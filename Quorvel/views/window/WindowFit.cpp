/*
 * Clamps a preferred window size and a content minimum to the screen's available area.
 */
#include "views/window/WindowFit.h"

#include <algorithm>

namespace quorvel::app {

namespace {

constexpr QSize kPreferredWindow(1240, 800);
constexpr QSize kMinimumContent(960, 640);

}  // namespace

// For a 1280 × 720 area, titleBar 30, chrome 60: room 690, initial 1240 × 690, minimum content 960
// × 630.
WindowFit fitWindow(const QSize& available, int titleBar, int chrome) {
  const int roomForWindow = available.height() - titleBar;
  return WindowFit{
      QSize(std::min(kPreferredWindow.width(), available.width()), std::min(kPreferredWindow.height(), roomForWindow)),
      QSize(std::min(kMinimumContent.width(), available.width()),
            std::min(kMinimumContent.height(), roomForWindow - chrome))};
}

}  // namespace quorvel::app
