// What each picture drawn on a page stands for in the page's text. Emoji
// reach the PDF as pictures, which no reader can read; the finishing pass
// gives each its characters back (PictureText.h). The log rides on the cairo
// context so that any drawing code holding the context can add to it.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace quorvel::pdf {

// One picture drawn on a page: the text it stands for (an emoji's characters;
// empty for a photo, which stands for none) and, for text, where the text
// runs along the baseline: from `x` for `advance` points, across the page
// from its left edge.
struct DrawnPicture {
  std::string text;
  double x = 0;
  double advance = 0;
};

// The pictures of one page in drawing order.
using PagePictures = std::vector<DrawnPicture>;

// From now on, pictures noted on `context` go to the end of `log`, which must
// outlive that use; a null `log` stops the noting.
void logPicturesOf(cairo_t* context, PagePictures* log);

// Notes that `picture` has just been drawn on `context`, its place given in
// the context's user space; nothing when no log is attached.
void notePicture(cairo_t* context, DrawnPicture picture);

}  // namespace quorvel::pdf
