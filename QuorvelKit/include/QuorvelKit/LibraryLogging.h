// The libraries under the kit (GLib, gdk-pixbuf and its image loaders, pango)
// log through GLib, which writes to standard error by default: a picture that
// is not what its name says would put lines such as "** (process:…): WARNING
// **: … Unsupported file-type" on the user's terminal. A program installs the
// kit's handler once at start, before it renders anything; from then on those
// messages go through it and stay off standard error.
#pragma once

namespace quorvel {

// Routes every message logged through GLib (old-style g_log calls and
// structured logging alike, any domain) to the kit's handler, which drops
// them. A message that ends the process (a fatal error) is still written in
// GLib's own form, so that the reason of the abort is not lost. Safe to call
// more than once and from any thread; only the first call installs.
void installLibraryLogHandler();

}  // namespace quorvel
