// Text for the pictures of a transcript PDF that stand for characters (emoji,
// which cairo draws as pictures): added in libqpdf after cairo has written the
// document, so that every reader that searches the text finds them.
#pragma once

#include <vector>

#include "transcript/drawing/PictureLog.h"

class QPDF;

namespace quorvel::pdf {

// Gives each picture of `document` that stands for text (the page's entry in
// `pages`, in the order the page's content draws its pictures) that text: its
// drawing is put in a marked-content sequence "/Span <</ActualText …>> BDC …
// EMC" with the text in UTF-16BE, around an invisible character the size of
// the picture (readers give an ActualText only for characters inside it). What
// is drawn does not change. Pages whose pictures stand for no text are left
// as they are. Throws std::runtime_error when `pages` lists more pages than
// the document has, or a page draws a different number of pictures than its
// entry lists; and libqpdf's errors when a page cannot be read.
void givePicturesTheirText(QPDF& document, const std::vector<PagePictures>& pages);

}  // namespace quorvel::pdf
