// make-demo-folder OUT_DIR
// Writes the bundled demo Messages folder (chat.db and Attachments) to OUT_DIR,
// replacing what is there only once the new folder is complete.
#include <cstdio>
#include <exception>

#include "DemoFolder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-folder OUT_DIR\n");
    return 2;
  }
  try {
    quorvel::demo::writeDemoFolderAtomically(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-demo-folder: %s\n", error.what());
    return 1;
  }
  return 0;
}
