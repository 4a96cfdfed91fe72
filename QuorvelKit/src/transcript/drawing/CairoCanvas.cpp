/*
 * Carries out the layout's drawing calls on a cairo context. Each fill or stroke starts a fresh
 * path and sets its colour and fill rule before painting, so no earlier call's path leaks into the
 * next. Pictures become temporary cairo image surfaces scaled into their rectangles, and text goes
 * to drawTypesetLine. Structure tags reach cairo only when structureTagging() is on, and an
 * exception stops the document as soon as cairo refuses one. saveState and restoreState bound the
 * effect of the clip methods.
 */
#include "transcript/drawing/CairoCanvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "transcript/GObjectPtr.h"
#include "transcript/drawing/PictureLog.h"
#include "transcript/drawing/StructureTagging.h"
#include "transcript/drawing/TextEngine.h"
#include "transcript/pictures/Thumbnail.h"

namespace quorvel::pdf {

namespace {

void freeString(void* data) { delete static_cast<std::string*>(data); }

// A cairo image of the thumbnail. Opaque thumbnails carry their JPEG as MIME
// data, which the PDF surface embeds as it is (DCTDecode) without looking at
// the pixels; the pixels are left blank for that reason.
CairoSurfacePtr imageSurface(const Thumbnail& thumbnail) {
  // Thumbnails with ARGB pixels are copied row by row because the thumbnail's stride and cairo's
  // may differ; each row is 4 bytes per pixel, so a 100-pixel row copies 400 bytes.
  if (!thumbnail.argb.empty()) {
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, thumbnail.width, thumbnail.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo requires a flush before pixel data is written directly and mark_dirty afterwards, so
    // that its cached view of the surface is refreshed.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < thumbnail.height; ++y) {
      std::copy_n(thumbnail.argb.data() + static_cast<std::ptrdiff_t>(y) * thumbnail.stride, 4 * thumbnail.width,
                  data + static_cast<std::ptrdiff_t>(y) * stride);
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
  }
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, thumbnail.width, thumbnail.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // The copy is handed to cairo, which frees it through freeString when the surface drops the MIME
  // data; if attaching fails, the copy is still owned here and is deleted.
  auto* jpeg = new std::string(thumbnail.jpeg);
  if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG,
                                  reinterpret_cast<const unsigned char*>(jpeg->data()), jpeg->size(), freeString,
                                  jpeg) != CAIRO_STATUS_SUCCESS) {
    delete jpeg;
    return nullptr;
  }
  return surface;
}

}  // namespace

void CairoCanvas::setColor(Color color) {
  cairo_set_source_rgba(context_, color.red, color.green, color.blue, color.alpha);
}

void CairoCanvas::roundedRectPath(Rect rect, double radius) {
  // The radius is clamped to half the smaller side and to zero, so a 20 by 10 rectangle with
  // radius 8 gets corners of radius 5.
  const double r = std::max(0.0, std::min({radius, rect.width / 2, rect.height / 2}));
  const double left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
  cairo_new_sub_path(context_);
  // The four quarter arcs run clockwise on the top-down page, starting at the top right corner,
  // and close_path joins the last arc back to the first.
  cairo_arc(context_, right - r, top + r, r, -M_PI / 2, 0);
  cairo_arc(context_, right - r, bottom - r, r, 0, M_PI / 2);
  cairo_arc(context_, left + r, bottom - r, r, M_PI / 2, M_PI);
  cairo_arc(context_, left + r, top + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(context_);
}

void CairoCanvas::strokeLine(Point from, Point to, double lineWidth, Color color) {
  cairo_new_path(context_);
  cairo_move_to(context_, from.x, from.y);
  cairo_line_to(context_, to.x, to.y);
  cairo_set_line_width(context_, lineWidth);
  setColor(color);
  cairo_stroke(context_);
}

void CairoCanvas::fillRect(Rect rect, Color color) {
  cairo_new_path(context_);
  cairo_rectangle(context_, rect.x, rect.y, rect.width, rect.height);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  setColor(color);
  cairo_fill(context_);
}

void CairoCanvas::fillEllipse(Rect rect, Color color) {
  // A zero or negative side would make the scale below singular, which cairo treats as an error,
  // so such ellipses are skipped.
  if (rect.width <= 0 || rect.height <= 0) return;
  cairo_new_path(context_);
  cairo_save(context_);
  cairo_translate(context_, rect.x + rect.width / 2, rect.y + rect.height / 2);
  cairo_scale(context_, rect.width / 2, rect.height / 2);
  cairo_arc(context_, 0, 0, 1, 0, 2 * M_PI);
  // The arc is a unit circle drawn under a temporary scale; cairo stores paths in device space, so
  // restoring the matrix before filling keeps the ellipse's shape.
  cairo_restore(context_);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  setColor(color);
  cairo_fill(context_);
}

void CairoCanvas::fillRoundedRect(Rect rect, double radius, Color color) {
  cairo_new_path(context_);
  roundedRectPath(rect, radius);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  setColor(color);
  cairo_fill(context_);
}

void CairoCanvas::fillPolygon(const std::vector<Point>& points, Color color) {
  if (points.empty()) return;
  cairo_new_path(context_);
  cairo_move_to(context_, points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(context_, points[i].x, points[i].y);
  cairo_close_path(context_);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  setColor(color);
  cairo_fill(context_);
}

void CairoCanvas::saveState() { cairo_save(context_); }

void CairoCanvas::restoreState() { cairo_restore(context_); }

void CairoCanvas::clipRoundedRect(Rect rect, double radius) {
  cairo_new_path(context_);
  roundedRectPath(rect, radius);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  cairo_clip(context_);
}

void CairoCanvas::clipRect(Rect rect) {
  cairo_new_path(context_);
  cairo_rectangle(context_, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(context_);
}

void CairoCanvas::drawPicture(const Picture& picture, Rect rect) {
  if (!picture.thumbnail || picture.thumbnail->width <= 0 || picture.thumbnail->height <= 0) return;
  CairoSurfacePtr image = imageSurface(*picture.thumbnail);
  if (!image) return;
  cairo_save(context_);
  cairo_translate(context_, rect.x, rect.y);
  // The scale maps the thumbnail's pixel grid onto the rectangle, so a thumbnail 200 pixels wide
  // drawn 100 points wide is scaled by 0.5.
  cairo_scale(context_, rect.width / picture.thumbnail->width, rect.height / picture.thumbnail->height);
  cairo_set_source_surface(context_, image.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context_), CAIRO_FILTER_BEST);
  cairo_new_path(context_);
  cairo_rectangle(context_, 0, 0, picture.thumbnail->width, picture.thumbnail->height);
  cairo_fill(context_);
  cairo_restore(context_);
  notePicture(context_, DrawnPicture{});
}

void CairoCanvas::drawText(const Line& line, Point baselineStart) {
  if (line.line) drawTypesetLine(context_, *line.line, baselineStart.x, baselineStart.y);
}

void CairoCanvas::throwIfTagFailed(const char* role) const {
  // A refused tag leaves the surface in an error state; everything drawn
  // after it would be lost, so the document stops here.
  cairo_status_t status = cairo_status(context_);
  // The context's status is checked first, and the target surface's status only when the context
  // reports success.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(cairo_get_target(context_));
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("the drawing library refused the structure tag ") + role + " (" +
                             cairo_status_to_string(status) + ")");
  }
}

void CairoCanvas::beginTag(const char* role) {
  // With tagging off, beginTag and endTag do nothing, so callers may call them whether tagging is
  // on or not.
  if (!structureTagging()) return;
  cairo_tag_begin(context_, role, "");
  throwIfTagFailed(role);
}

void CairoCanvas::endTag(const char* role) {
  if (!structureTagging()) return;
  cairo_tag_end(context_, role);
  throwIfTagFailed(role);
}

}  // namespace quorvel::pdf
