// What the window can show.
#pragma once

#include <QString>

namespace quorvel::app {

struct Phase {
  enum class Kind {
    needsFolder,  // no usable Messages folder: onboarding asks for one
    loading,      // a snapshot is being taken and listed
    ready,        // the conversation list is available
    error,        // opening failed or the chosen folder was wrong; `errorText` says why
  };

  Kind kind = Kind::needsFolder;
  QString errorText;

  static Phase needsFolder() { return {}; }
  static Phase loading() { return {Kind::loading, {}}; }
  static Phase ready() { return {Kind::ready, {}}; }
  static Phase error(QString text) { return {Kind::error, std::move(text)}; }

  bool operator==(const Phase&) const = default;
};

}  // namespace quorvel::app
