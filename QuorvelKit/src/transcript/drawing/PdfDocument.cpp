#include "transcript/drawing/PdfDocument.h"

#include <cairo-pdf.h>

#include <charconv>
#include <exception>

#include "transcript/GObjectPtr.h"
#include "transcript/drawing/CairoCanvas.h"
#include "transcript/drawing/CairoGlyphGuard.h"
#include "transcript/drawing/PictureLog.h"

namespace quorvel::pdf {

namespace {

// cairo hands over its output a few bytes at a time.
constexpr std::size_t kOutputPiece = 1 << 20;

}  // namespace

struct PdfDocument::State {
  detail::TemporaryFile* output = nullptr;
  std::vector<unsigned char> pending;
  // The first failure of the output file, given to the caller at close().
  std::exception_ptr writeFailure;
  CairoSurfacePtr surface;
  CairoPtr context;
  std::unique_ptr<CairoCanvas> canvas;
  std::vector<PagePictures> pictures{1};

  bool flush() {
    if (writeFailure) return false;
    try {
      output->write(pending.data(), pending.size());
    } catch (...) {
      writeFailure = std::current_exception();
      return false;
    }
    pending.clear();
    return true;
  }

  static cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    State& state = *static_cast<State*>(closure);
    if (state.pending.size() + length > kOutputPiece && !state.flush()) return CAIRO_STATUS_WRITE_ERROR;
    try {
      state.pending.insert(state.pending.end(), data, data + length);
    } catch (...) {
      return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
  }
};

PdfDocument::PdfDocument(double pageWidth, double pageHeight, const DocumentInfo& info, detail::TemporaryFile& output)
    : state_(new State) {
  state_->output = &output;
  state_->pending.reserve(kOutputPiece);
  state_->surface.reset(cairo_pdf_surface_create_for_stream(State::append, state_.get(), pageWidth, pageHeight));
  if (cairo_surface_status(state_->surface.get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_pdf_surface_set_metadata(state_->surface.get(), CAIRO_PDF_METADATA_TITLE, info.title.c_str());
  cairo_pdf_surface_set_metadata(state_->surface.get(), CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
  cairo_pdf_surface_set_metadata(state_->surface.get(), CAIRO_PDF_METADATA_SUBJECT, info.subject.c_str());

  state_->context.reset(cairo_create(state_->surface.get()));
  if (cairo_status(state_->context.get()) != CAIRO_STATUS_SUCCESS) return;
  state_->canvas = std::make_unique<CairoCanvas>(state_->context.get());
  logPicturesOf(state_->context.get(), &state_->pictures.back());
}

PdfDocument::~PdfDocument() {
  const std::unique_lock cairoLock = lockCairoGlyphs();  // a surface left open finishes as it goes
  state_.reset();
}

bool PdfDocument::isOpen() const { return state_->canvas != nullptr; }

Canvas& PdfDocument::page() { return *state_->canvas; }

void PdfDocument::endPage() {
  {
    // The PDF surface maps the page's glyphs into its font subsets here.
    const std::unique_lock cairoLock = lockCairoGlyphs();
    cairo_show_page(state_->context.get());
  }
  state_->pictures.emplace_back();
  logPicturesOf(state_->context.get(), &state_->pictures.back());
}

const std::vector<PagePictures>& PdfDocument::pictures() const { return state_->pictures; }

int PdfDocument::addOutline(int parent, const std::string& title, int pageIndex, double x, double y, bool open) {
  // cairo reads the target from a text of attributes; numbers are written
  // without the locale's help so that a decimal comma never creeps in.
  const auto number = [](double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
    return std::string(buffer, end);
  };
  const std::string target = "page=" + std::to_string(pageIndex + 1) + " pos=[" + number(x) + " " + number(y) + "]";
  return cairo_pdf_surface_add_outline(state_->surface.get(), parent, title.c_str(), target.c_str(),
                                       open ? CAIRO_PDF_OUTLINE_FLAG_OPEN : cairo_pdf_outline_flags_t{});
}

bool PdfDocument::close() {
  if (!isOpen()) return false;
  state_->canvas.reset();
  logPicturesOf(state_->context.get(), nullptr);
  state_->context.reset();
  // The list begun by the last endPage belongs to no page unless something
  // was drawn after it.
  if (state_->pictures.back().empty()) state_->pictures.pop_back();
  {
    const std::unique_lock cairoLock = lockCairoGlyphs();  // writes the font subsets
    cairo_surface_finish(state_->surface.get());
  }
  const bool ok = cairo_surface_status(state_->surface.get()) == CAIRO_STATUS_SUCCESS;
  state_->surface.reset();
  if (ok) state_->flush();
  if (state_->writeFailure) std::rethrow_exception(state_->writeFailure);
  return ok;
}

}  // namespace quorvel::pdf
