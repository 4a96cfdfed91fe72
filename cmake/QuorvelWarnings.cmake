# Warning and sanitizer flags shared by every target of the project.
add_library(quorvel_compile_options INTERFACE)
target_compile_options(quorvel_compile_options INTERFACE -Wall -Wextra -Wpedantic
  # Designated initializers leave the other fields at their defaults on purpose.
  -Wno-missing-field-initializers)
if(QUORVEL_WERROR)
  target_compile_options(quorvel_compile_options INTERFACE -Werror)
endif()
if(QUORVEL_SANITIZE)
  target_compile_options(quorvel_compile_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quorvel_compile_options INTERFACE -fsanitize=address,undefined)
endif()
