// Small generated pictures and media files for the demo folder.
#pragma once

#include <string>

namespace quorvel::demo {

enum class Scene {
  lake,        // sky, hills, water and a sun
  screenshot,  // a phone screen with chat bubbles
  portrait,    // sky band along the left edge: upright only when rotated 90° clockwise
  groupIcon,   // a circle on a coloured square
  garden,      // rows of plants
};

// A JPEG or PNG file ("jpeg" or "png") of the scene at the given pixel size.
std::string encodeImage(Scene scene, int width, int height, const char* format);

// Inserts an APP1 Exif segment holding only the Orientation tag right after the
// JPEG's start-of-image marker (replacing a JFIF APP0 segment there).
std::string withExifOrientation(const std::string& jpeg, int orientation);

// A short QuickTime file: the ISO base media 'ftyp' box of a .mov and a little
// media data. Players will not play it; file viewers recognise its type.
std::string quickTimeMovie();

// A short Core Audio Format header with silent data, like a voice note file.
std::string coreAudioFile();

}  // namespace quorvel::demo
