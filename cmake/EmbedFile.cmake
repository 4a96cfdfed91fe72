# Writes OUTPUT, a C++ source that defines the bytes of INPUT as
#   extern const unsigned char NAME[]; extern const std::size_t NAME_SIZE;
# in namespace quorvel. Run with cmake -P at build time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Made at build time from ${INPUT}.\n#include <cstddef>\n\nnamespace quorvel {\n"
  "extern const unsigned char ${NAME}[];\nextern const std::size_t ${NAME}_SIZE;\n"
  "const unsigned char ${NAME}[] = {\n  ${bytes}\n};\nconst std::size_t ${NAME}_SIZE = ${size};\n}  // namespace quorvel\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
