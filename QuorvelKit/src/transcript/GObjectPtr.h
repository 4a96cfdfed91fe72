// Owning pointers for the GLib, cairo and pango objects of the drawing and of
// picture decoding.
#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <memory>

namespace quorvel::pdf {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const {
    if (surface) cairo_surface_destroy(surface);
  }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

struct CairoDestroy {
  void operator()(cairo_t* context) const {
    if (context) cairo_destroy(context);
  }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

}  // namespace quorvel::pdf
