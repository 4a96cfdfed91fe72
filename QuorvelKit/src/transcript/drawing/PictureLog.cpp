#include "transcript/drawing/PictureLog.h"

namespace quorvel::pdf {

namespace {

// Only its address matters to cairo.
const cairo_user_data_key_t kLogKey{};

}  // namespace

void logPicturesOf(cairo_t* context, PagePictures* log) { cairo_set_user_data(context, &kLogKey, log, nullptr); }

void notePicture(cairo_t* context, DrawnPicture picture) {
  auto* log = static_cast<PagePictures*>(cairo_get_user_data(context, &kLogKey));
  if (!log) return;
  // The PDF surface's device space is the page in points, x from the left.
  double y = 0;
  double unused = 0;
  cairo_user_to_device(context, &picture.x, &y);
  cairo_user_to_device_distance(context, &picture.advance, &unused);
  log->push_back(std::move(picture));
}

}  // namespace quorvel::pdf
