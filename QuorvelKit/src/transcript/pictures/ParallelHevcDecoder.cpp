/*
 * A libheif decoder plugin that runs libde265 with worker threads, registered for the whole
 * process by useParallelHevcDecoder. For each picture libheif makes a Decoder with newDecoder,
 * hands it length-prefixed NAL units through pushData, then calls decodeImage, which flushes the
 * stream, decodes until the first picture comes out and copies its planes and colour description
 * into a new heif_image. freeDecoder ends the decoder. Registration also keeps a heif_init
 * reference, so the plugin stays registered while other users come and go.
 */
#include "transcript/pictures/ParallelHevcDecoder.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace quorvel::pdf {

namespace {

// Above libheif's own libde265 decoder (100), so this one is chosen.
constexpr int kPriority = 120;
constexpr const char* kSuccess = "Success";

heif_error success() { return {heif_error_Ok, heif_suberror_Unspecified, kSuccess}; }

// Every failure of this plugin carries the decoder-plugin error code; only the subcode and message
// vary.
heif_error failure(heif_suberror_code code, const char* message) {
  return {heif_error_Decoder_plugin_error, code, message};
}

// One per decode: it owns the libde265 context made in newDecoder and freed in freeDecoder.
struct Decoder {
  de265_decoder_context* context = nullptr;
};

const char* pluginName() { return "libde265 HEVC decoder, threaded"; }

// libde265 keeps process-wide tables; libheif's own decoder initialises them
// too, and de265_init counts its callers.
void initPlugin() { de265_init(); }
void deinitPlugin() { de265_free(); }

// Returning 0 declines every other format, so libheif offers this plugin HEVC only.
int supportsFormat(heif_compression_format format) { return format == heif_compression_HEVC ? kPriority : 0; }

// On either failure, whatever was already made is freed and `out` is left untouched, so nothing
// leaks.
heif_error newDecoder(void** out) {
  auto* decoder = new Decoder;
  decoder->context = de265_new_decoder();
  if (!decoder->context) {
    delete decoder;
    return failure(heif_suberror_Unspecified, "The HEVC decoder could not be made.");
  }
  // Between 1 and 4 threads, from hevcDecoderThreads.
  if (de265_start_worker_threads(decoder->context, hevcDecoderThreads()) != DE265_OK) {
    de265_free_decoder(decoder->context);
    delete decoder;
    return failure(heif_suberror_Unspecified, "The HEVC decoder's threads could not be started.");
  }
  *out = decoder;
  return success();
}

void freeDecoder(void* raw) {
  auto* decoder = static_cast<Decoder*>(raw);
  de265_free_decoder(decoder->context);
  delete decoder;
}

void setStrictDecoding(void*, int) {}

// libheif hands over NAL units, each after its length in four big-endian bytes.
heif_error pushData(void* raw, const void* data, size_t size) {
  auto* decoder = static_cast<Decoder*>(raw);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t at = 0;
  // For example, the bytes 00 00 00 05 followed by five bytes give a unit of length 5; it is
  // pushed and `at` moves on by 9.
  while (at < size) {
    if (size - at < 4) return failure(heif_suberror_End_of_data, "An HEVC unit's length is cut off.");
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                 (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    at += 4;
    // `at` never passes `size` here, so `size - at` cannot wrap. The INT32_MAX bound keeps the
    // cast to int, which de265_push_NAL takes, from going negative.
    if (length > size - at || length > INT32_MAX) {
      return failure(heif_suberror_End_of_data, "An HEVC unit is longer than its data.");
    }
    if (de265_push_NAL(decoder->context, bytes + at, static_cast<int>(length), 0, nullptr) != DE265_OK) {
      return failure(heif_suberror_Unspecified, "The HEVC decoder refused a unit.");
    }
    at += length;
  }
  return success();
}

heif_error copyPicture(const de265_image* picture, heif_image** out) {
  const de265_chroma chroma = de265_get_chroma_format(picture);
  const bool mono = chroma == de265_chroma_mono;
  // de265_chroma and heif_chroma number mono, 4:2:0, 4:2:2 and 4:4:4 alike.
  heif_image* image = nullptr;
  // The image takes its size from plane 0, the luma.
  heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                       mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                       static_cast<heif_chroma>(chroma), &image);
  if (error.code != heif_error_Ok) return error;
  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  // Every plane must have the luma's depth, because each is added to the image at that one depth.
  const int bits = de265_get_bits_per_pixel(picture, 0);
  for (int plane = 0; plane < (mono ? 1 : 3); ++plane) {
    const int width = de265_get_image_width(picture, plane);
    const int height = de265_get_image_height(picture, plane);
    if (de265_get_bits_per_pixel(picture, plane) != bits || width <= 0 || height <= 0) {
      heif_image_release(image);
      return failure(heif_suberror_Invalid_image_size, "The HEVC picture's planes do not fit together.");
    }
    error = heif_image_add_plane(image, channels[plane], width, height, bits);
    if (error.code != heif_error_Ok) {
      heif_image_release(image);
      return error;
    }
    int sourceStride = 0;
    const std::uint8_t* source = de265_get_image_plane(picture, plane, &sourceStride);
    int targetStride = 0;
    std::uint8_t* target = heif_image_get_plane(image, channels[plane], &targetStride);
    // Samples of more than 8 bits take two bytes. A 10-bit row 4032 samples wide is therefore 8064
    // bytes. Rows are copied one by one because the two strides can differ.
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>((bits + 7) / 8);
    for (int y = 0; y < height; ++y) {
      std::memcpy(target + static_cast<std::ptrdiff_t>(y) * targetStride,
                  source + static_cast<std::ptrdiff_t>(y) * sourceStride, rowBytes);
    }
  }
  // The colour description of the stream, as libheif's own decoder gives it;
  // libheif prefers the file's when there is one.
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  // When the profile cannot be allocated, the image is still returned, without a colour
  // description.
  if (nclx) {
    heif_nclx_color_profile_set_color_primaries(nclx,
                                                static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture)));
    heif_nclx_color_profile_set_transfer_characteristics(
        nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture)));
    heif_nclx_color_profile_set_matrix_coefficients(
        nclx, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture)));
    nclx->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(picture) != 0);
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
  }
  *out = image;
  return success();
}

heif_error decodeImage(void* raw, heif_image** out) {
  auto* decoder = static_cast<Decoder*>(raw);
  *out = nullptr;
  // Flushing marks the end of the input, so de265_decode runs to the end of the stream instead of
  // waiting for more data.
  if (de265_flush_data(decoder->context) != DE265_OK) {
    return failure(heif_suberror_Unspecified, "The HEVC decoder could not take the picture.");
  }
  // The first picture is the image; a stream holds only one.
  for (int more = 1; more;) {
    // Any error other than waiting for input ends the loop. Waiting after a flush means no picture
    // will come, so that ends it too, once any picture already made has been taken.
    const de265_error error = de265_decode(decoder->context, &more);
    if (error != DE265_OK && error != DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
    if (const de265_image* picture = de265_get_next_picture(decoder->context)) {
      const heif_error copied = copyPicture(picture, out);
      // The picture is handed back to libde265 only after its samples have been copied out.
      de265_release_next_picture(decoder->context);
      return copied;
    }
    if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
  }
  return failure(heif_suberror_Unspecified, "The HEVC picture could not be decoded.");
}

// A version 3 plugin table: name, init, deinit, format check, new, free, push, decode, strictness
// and decoder ID, in that order.
const heif_decoder_plugin kPlugin{
    3,           pluginName, initPlugin,  deinitPlugin,      supportsFormat,         newDecoder,
    freeDecoder, pushData,   decodeImage, setStrictDecoding, kParallelHevcDecoderID,
};

}  // namespace

// hardware_concurrency may report 0, which the clamp raises to 1; on 8 cores the clamp gives 4.
int hevcDecoderThreads() {
  // Wavefront decoding keeps only a few rows busy at once; more threads than
  // this wait on each other.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

void useParallelHevcDecoder() {
  // call_once makes concurrent first callers wait until registration is done, and runs it a single
  // time.
  static std::once_flag registered;
  std::call_once(registered, [] {
    // libheif forgets every decoder when the last of its users calls
    // heif_deinit (gdk-pixbuf's HEIF loader is one, around each picture), so
    // this process stays a user for good.
    heif_init(nullptr);
    heif_register_decoder_plugin(&kPlugin);
  });
}

}  // namespace quorvel::pdf
