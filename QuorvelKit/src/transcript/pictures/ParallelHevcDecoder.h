// libheif decodes HEVC pictures through libde265 on one thread. A 12-megapixel
// phone photo then takes about half a second, and only as many photos as the
// decode budget allows are decoded at once. This decoder is the same libde265
// with worker threads: pictures encoded with wavefront rows (as encoders
// write them by default) are decoded a few rows at a time, so the budget's
// photos keep every core busy. The decoded samples are the same: HEVC
// decoding is exact.
#pragma once

namespace quorvel::pdf {

// The worker threads each picture is decoded with.
int hevcDecoderThreads();

// Makes libheif decode HEVC with the threaded decoder from now on, in the
// whole process. Safe to call from several threads; registers once.
void useParallelHevcDecoder();

// The name libheif knows the decoder by (`heif_decoding_options::decoder_id`).
inline constexpr const char* kParallelHevcDecoderID = "quorvel-libde265";

}  // namespace quorvel::pdf
