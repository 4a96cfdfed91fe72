// Small steps the interface tests share: open a fixture folder in a model with
// canned dialogs and no preview delay, find a conversation by its title, and
// select it and wait for its messages and preview.
#pragma once

#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "AppTestSupport.h"
#include "model/AppModel.h"

namespace quorvel::testing {

// The conversation whose title or first participant's identifier is `name`.
inline std::optional<std::string> conversationID(const app::AppModel& model, const QString& name) {
  for (const Conversation& conversation : model.conversations()) {
    if (model.title(conversation) == name) return conversation.id;
    if (!conversation.participants.empty() &&
        QString::fromStdString(conversation.participants.front().identifier) == name) {
      return conversation.id;
    }
  }
  return std::nullopt;
}

struct OpenedModel {
  FakeDialogs dialogs;
  FakeFileManager fileManager;
  std::unique_ptr<app::AppModel> model;

  explicit OpenedModel(const QString& folder) {
    isolateSettings();
    model = std::make_unique<app::AppModel>(
        app::Platform{.dialogs = &dialogs, .fileManager = &fileManager, .previewDelayMilliseconds = 0});
    model->startWithFolder(folder);
  }

  // Waits until the conversation list is read; false when it never is.
  bool waitUntilReady(int timeoutMilliseconds = 20000) {
    return QTest::qWaitFor([this] { return model->phase().kind == app::Phase::Kind::ready; }, timeoutMilliseconds);
  }

  // The conversation named `name` (see conversationID).
  std::optional<std::string> idOf(const QString& name) const { return conversationID(*model, name); }

  std::optional<Conversation> conversation(const QString& name) const {
    const std::optional<std::string> id = idOf(name);
    for (const Conversation& conversation : model->conversations()) {
      if (id && conversation.id == *id) return conversation;
    }
    return std::nullopt;
  }

  // Selects the conversation named `name` (see idOf) and waits for its first preview.
  bool selectAndWaitForPreview(const QString& name, int timeoutMilliseconds = 30000) {
    const std::optional<std::string> id = idOf(name);
    if (!id) return false;
    model->setSelectedID(id);
    return QTest::qWaitFor([this] { return model->previewPDF().has_value() && !model->isRenderingPreview(); },
                           timeoutMilliseconds);
  }
};

}  // namespace quorvel::testing
