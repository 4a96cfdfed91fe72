/*
 * Implements the window's state object as setters, derived values and asynchronous operations that
 * meet on the interface thread. Opening a folder runs a chain of callbacks: `open` makes a
 * LibraryService, lists its conversations, loads contact names when permitted, then sets the ready
 * phase. A new selection clears the shown messages, presets the date range, asks for the owner's
 * identifier and loads the messages. Each load ends by scheduling a preview. Settings changes are
 * gathered by a zero-delay timer into one `reactToSettings` call, which either waits out
 * `rangeSettle_` before reloading or redraws the preview. Export and verification hand their work
 * to `export_` and `checkExport`, and report back through setters.
 */
#include "model/AppModel.h"

#include <QFileInfo>
#include <algorithm>
#include <iterator>

#include "model/SettingsReaction.h"
#include "platform/FolderAccess.h"
#include "platform/Wording.h"

namespace quorvel::app {

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
std::string toStd(const QString& text) { return text.toStdString(); }

// Sets `field` and emits `changed` only when the value differs.
template <typename T, typename Signal>
void assign(AppModel* model, T& field, T value, Signal changed) {
  // The signal comes in as a pointer to a member, so one template serves every setter; `==` is T's
  // own, so vectors and optionals are compared element by element.
  if (field == value) return;
  field = std::move(value);
  emit(model->*changed)();
}

// The numeric characters of a text, in order (by code point).
QList<char32_t> numericCharacters(const QString& text) {
  QList<char32_t> digits;
  for (char32_t c : text.toUcs4()) {
    // Number_Letter and Number_Other take in numerals beyond 0–9, such as superscript digits, so
    // they count toward a number match too.
    if (QChar::isDigit(c) || QChar::category(c) == QChar::Number_Letter || QChar::category(c) == QChar::Number_Other) {
      digits.append(c);
    }
  }
  return digits;
}

// Matches only a contiguous run in the same order: 5,5,1 is in 1,5,5,5,1,2 but 5,1,5 is not. An
// empty needle matches anything.
bool containsRun(const QList<char32_t>& haystack, const QList<char32_t>& needle) {
  if (needle.isEmpty()) return true;
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Only spaces and tabs are stripped, unlike QString::trimmed; "\t ab c " gives "ab c", while a
// newline at either end stays.
QString trimmedBlanksAndTabs(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && (text[first] == u' ' || text[first] == u'\t')) ++first;
  while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t')) --last;
  return text.mid(first, last - first);
}

}  // namespace

// Both message pointers start on one shared empty vector, so dereferencing them before any load is
// valid. `reactedSettings_` starts equal to `settings_`, so the first reaction compares against
// the starting settings.
AppModel::AppModel(Platform platform, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      selectedMessages_(std::make_shared<const std::vector<Message>>()),
      loadedMessages_(selectedMessages_),
      reactedSettings_(settings_),
      preview_(
          this, platform_.previewDelayMilliseconds, [this] { return service_; },
          [this] { setIsRenderingPreview(true); },
          [this](std::optional<RenderedPreview> rendered) {
            // An empty result leaves the previous PDF, page count and truncation flag in place;
            // only the rendering flag is cleared.
            if (rendered) {
              setPreviewPDF(std::move(rendered->pdf));
              setPreviewPageCount(rendered->pageCount);
              setPreviewTruncated(rendered->truncated);
            }
            setIsRenderingPreview(false);
          }) {
  // The zero interval fires once control returns to the event loop, so several setSettings calls
  // within one event lead to a single reactToSettings.
  settingsSettle_.setSingleShot(true);
  settingsSettle_.setInterval(0);
  connect(&settingsSettle_, &QTimer::timeout, this, &AppModel::reactToSettings);
  rangeSettle_.setSingleShot(true);
  // start() on a running single-shot timer restarts it, so each change of range pushes the reload
  // back by the full delay.
  rangeSettle_.setInterval(platform_.rangeDelayMilliseconds);
  connect(&rangeSettle_, &QTimer::timeout, this, &AppModel::loadMessages);
}

AppModel::~AppModel() = default;

// ---- Setters ----

void AppModel::setPhase(const Phase& value) { assign(this, phase_, value, &AppModel::phaseChanged); }
void AppModel::setConversations(std::vector<Conversation> value) {
  assign(this, conversations_, std::move(value), &AppModel::conversationsChanged);
}
void AppModel::setSearchText(const QString& value) { assign(this, searchText_, value, &AppModel::searchTextChanged); }
// selectedIDChanged is emitted before selectionChanged runs, so a directly connected slot still
// sees the previous selection's messages and preview.
void AppModel::setSelectedID(const std::optional<std::string>& value) {
  if (selectedID_ == value) return;
  selectedID_ = value;
  emit selectedIDChanged();
  selectionChanged();
}
void AppModel::setSettings(const ExportSettings& value) {
  if (settings_ == value) return;
  settings_ = value;
  emit settingsChanged();
  // The reaction is deferred. Code that changes the settings and reads reactedSettings_ in the
  // same event sees the old comparison.
  settingsSettle_.start();
}
void AppModel::setContactNames(const std::map<std::string, std::string>& value) {
  if (contactNames_ == value) return;
  contactNames_ = value;
  // `titleOptions_` gets the same map, so titles use the new names at once. This setter redraws no
  // preview; its callers schedule one.
  titleOptions_.contactNames = value;
  emit contactNamesChanged();
}
void AppModel::setSelectedMessages(std::shared_ptr<const std::vector<Message>> value) {
  // Compares pointers, not contents: a new vector holding the same messages still emits.
  if (selectedMessages_ == value) return;
  selectedMessages_ = std::move(value);
  emit selectedMessagesChanged();
}
void AppModel::setSkippedRows(int value) { assign(this, skippedRows_, value, &AppModel::skippedRowsChanged); }
void AppModel::setSelectedAttachmentCount(int value) {
  assign(this, selectedAttachmentCount_, value, &AppModel::selectedAttachmentCountChanged);
}
void AppModel::setUnavailableAttachmentCount(int value) {
  assign(this, unavailableAttachmentCount_, value, &AppModel::unavailableAttachmentCountChanged);
}
void AppModel::setIsLoadingMessages(bool value) {
  assign(this, isLoadingMessages_, value, &AppModel::isLoadingMessagesChanged);
}
void AppModel::setPreviewPDF(std::optional<QByteArray> value) {
  assign(this, previewPDF_, std::move(value), &AppModel::previewPDFChanged);
}
void AppModel::setPreviewTruncated(bool value) {
  assign(this, previewTruncated_, value, &AppModel::previewTruncatedChanged);
}
void AppModel::setPreviewPageCount(int value) {
  assign(this, previewPageCount_, value, &AppModel::previewPageCountChanged);
}
void AppModel::setIsRenderingPreview(bool value) {
  assign(this, isRenderingPreview_, value, &AppModel::isRenderingPreviewChanged);
}
void AppModel::setIsExporting(bool value) { assign(this, isExporting_, value, &AppModel::isExportingChanged); }
void AppModel::setExportProgress(const std::optional<ExportBundle::WriteProgress>& value) {
  assign(this, exportProgress_, value, &AppModel::exportProgressChanged);
}
void AppModel::setExportError(const std::optional<QString>& value) {
  assign(this, exportError_, value, &AppModel::exportErrorChanged);
}
void AppModel::setExportWarning(const std::optional<QString>& value) {
  assign(this, exportWarning_, value, &AppModel::exportWarningChanged);
}
void AppModel::setContactsError(const std::optional<QString>& value) {
  assign(this, contactsError_, value, &AppModel::contactsErrorChanged);
}
void AppModel::setLastExport(const std::optional<ExportRecord>& value) {
  assign(this, lastExport_, value, &AppModel::lastExportChanged);
}
void AppModel::setIsVerifying(bool value) { assign(this, isVerifying_, value, &AppModel::isVerifyingChanged); }
void AppModel::setExportCheck(const std::optional<ExportCheck>& value) {
  assign(this, exportCheck_, value, &AppModel::exportCheckChanged);
}
void AppModel::setService(LibraryService::Pointer value) {
  if (service_ == value) return;
  service_ = std::move(value);
  emit serviceChanged();
}
void AppModel::setPreviewInitialPage(int value) {
  assign(this, previewInitialPage_, value, &AppModel::previewInitialPageChanged);
}

// ---- Derived values ----

QString AppModel::title(const Conversation& conversation, NameMarking marking) const {
  return fromStd(quorvel::title(conversation, titleOptions_, marking));
}

// A linear search by id that returns a copy. It gives nullopt when the id is no longer in the
// list, for example after a reload dropped it.
std::optional<Conversation> AppModel::selectedConversation() const {
  if (!selectedID_) return std::nullopt;
  for (const Conversation& conversation : conversations_) {
    if (conversation.id == *selectedID_) return conversation;
  }
  return std::nullopt;
}

// The query is trimmed of blanks and tabs and lowercased. A conversation is kept when its title or
// any participant identifier contains it. With at least three numeric characters, a digit run also
// matches. For example, "555-12" gives 5,5,5,1,2, which is found in "+1 (555) 123" (1,5,5,5,1,2,3)
// although the text itself is not.
std::vector<Conversation> AppModel::filteredConversations() const {
  const QString query = trimmedBlanksAndTabs(searchText_).toLower();
  if (query.isEmpty()) return conversations_;
  const QList<char32_t> digits = numericCharacters(query);
  std::vector<Conversation> kept;
  for (const Conversation& conversation : conversations_) {
    bool matches = title(conversation).toLower().contains(query);
    for (std::size_t i = 0; !matches && i < conversation.participants.size(); ++i) {
      const QString identifier = fromStd(conversation.participants[i].identifier);
      matches = identifier.toLower().contains(query) ||
                (digits.size() >= 3 && containsRun(numericCharacters(identifier), digits));
    }
    if (matches) kept.push_back(conversation);
  }
  return kept;
}

ExportOptions AppModel::options() const {
  // The deleted count is taken from everything loaded, not from the messages shown, so it still
  // counts what the settings leave out.
  return quorvel::options(settings_, contactNames_, skippedRows_, recentlyDeletedCount(*loadedMessages_));
}

const std::vector<std::string>& AppModel::commonTimeZones() { return quorvel::commonTimeZones(); }

ContactsService::Authorization AppModel::contactsAuthorization() const {
  return ContactsService::authorizationStatus();
}

// ---- Library lifecycle ----

void AppModel::start() {
  // A folder named on the command line wins; the saved one is not even restored.
  if (runFolder_) return;
  const std::optional<QString> folder = FolderAccess::restore();
  if (!folder) return;
  open(*folder);
}

void AppModel::startWithFolder(const QString& folder) {
  // runFolder_ is set before the check, so even a rejected folder binds the run: start() does
  // nothing afterwards and reload() looks only at it.
  runFolder_ = QFileInfo(folder).absoluteFilePath();
  if (!FolderAccess::holdsMessagesDatabase(*runFolder_)) {
    setPhase(Phase::error(QString::fromUtf8(wording::kFolderWithoutMessages)));
    return;
  }
  open(*runFolder_);
}

void AppModel::chooseFolder() {
  if (!platform_.dialogs) return;
  const std::optional<QString> folder = FolderAccess::chooseMessagesFolder(*platform_.dialogs);
  if (!folder) return;
  // A rejected choice sets the error phase but stores no grant and leaves runFolder_ as it was.
  if (!FolderAccess::holdsMessagesDatabase(*folder)) {
    setPhase(Phase::error(QString::fromUtf8(wording::kFolderWithoutMessages)));
    return;
  }
  // A folder chosen by hand replaces one named on the command line for the rest
  // of the run, and is remembered as any chosen folder is.
  runFolder_.reset();
  FolderAccess::storeGrant(*folder);
  open(*folder);
}

void AppModel::reload() {
  const std::optional<QString> folder = runFolder_ ? runFolder_ : FolderAccess::restore();
  if (!folder || !QFileInfo(*folder).isDir()) {
    setPhase(Phase::needsFolder());
    return;
  }
  // The id is captured now and handed back once opening ends, whether it succeeded or failed.
  const std::optional<std::string> keep = selectedID_;
  open(*folder, [this, keep] { setSelectedID(keep); });
}

void AppModel::failOpening(const QString& description) {
  // Only a saved or chosen folder has its grant removed; a command-line folder was never stored.
  if (!runFolder_) FolderAccess::removeGrant();
  setPhase(Phase::error(QStringLiteral("Quorvel couldn\u2019t read the Messages folder: ") + description));
}

// Phase goes to loading, then to ready or error. Every end of the chain, failures included, runs
// `then` once, so reload always gets its selection back.
void AppModel::open(const QString& folder, std::function<void()> then) {
  setPhase(Phase::loading());
  LibraryService::make(folder, this, [this, then = std::move(then)](Outcome<LibraryService::Pointer> made) {
    if (!made.ok()) {
      failOpening(made.error);
      if (then) then();
      return;
    }
    // The service is installed before listing, so it stays set even when listing fails.
    setService(*made.value);
    (*made.value)->conversations(this, [this, then](Outcome<std::vector<Conversation>> listed) {
      if (!listed.ok()) {
        failOpening(listed.error);
        if (then) then();
        return;
      }
      setConversations(std::move(*listed.value));
      // A selection whose conversation vanished from the new list is dropped.
      if (selectedID_ && !selectedConversation()) setSelectedID(std::nullopt);
      auto finish = [this, then] {
        setPhase(Phase::ready());
        if (then) then();
      };
      if (ContactsService::authorizationStatus() != ContactsService::Authorization::authorized) {
        finish();
        return;
      }
      // Names arrive before the ready phase, so the first titles shown already use them.
      ContactsService::loadNames(this, [this, finish](ContactsService::NameMap names) {
        setContactNames(names);
        finish();
      });
    });
  });
}

// ---- Selection and loading ----

void AppModel::selectionChanged() {
  // A preview still on its way belongs to the conversation selected before.
  preview_.cancel();
  setIsRenderingPreview(false);
  // A reload waiting for the range belongs to the conversation selected before.
  rangeSettle_.stop();
  // loadedMessages_ shares the new empty vector, so options() and showLoadedMessages see nothing
  // from the previous conversation.
  setSelectedMessages(std::make_shared<const std::vector<Message>>());
  loadedMessages_ = selectedMessages_;
  loadedAttachmentCount_ = 0;
  loadedUnavailableAttachmentCount_ = 0;
  setSkippedRows(0);
  setSelectedAttachmentCount(0);
  setUnavailableAttachmentCount(0);
  setPreviewPDF(std::nullopt);
  const std::optional<Conversation> conversation = selectedConversation();
  if (!conversation) return;
  const Instant now = currentInstant();
  ExportSettings preset = settings_;
  // An empty conversation with no dates gets a range of now to now.
  preset.rangeStart = conversation->firstMessageDate.value_or(now);
  preset.rangeEnd = conversation->lastMessageDate.value_or(now);
  preset.limitDates = false;
  setSettings(preset);
  // The selection loads by itself: the range it presets asks for nothing more.
  reactedSettings_ = settings_;
  // The owner's number is asked for first, so that it is in the settings
  // before the messages are, and the first preview already prints it.
  lookUpOwner(*conversation);
  loadMessages();
}

void AppModel::lookUpOwner(const Conversation& conversation) {
  if (!service_) return;
  service_->ownerIdentifier(conversation, this, [this](std::optional<std::string> value) {
    // An owner identifier the user already entered is kept. Setting it goes through setSettings,
    // so a redraw may follow.
    if (value && settings_.ownerIdentifier.empty()) setSetting(&ExportSettings::ownerIdentifier, *value);
  });
}

void AppModel::loadMessages() {
  const std::optional<Conversation> selected = selectedConversation();
  if (!service_ || !selected) {
    setIsLoadingMessages(false);
    return;
  }
  Conversation conversation = *selected;
  std::optional<Instant> from;
  std::optional<Instant> to;
  // Bounds are only sent when dates are limited, widened to whole days: a range of the 3rd to the
  // 5th loads from the start of the 3rd to the end of the 5th.
  if (settings_.limitDates) {
    from = startOfDay(settings_.rangeStart);
    to = endOfDay(settings_.rangeEnd);
  }
  const std::uint64_t task = loads_.start();
  setIsLoadingMessages(true);
  service_->load(conversation, from, to, this,
                 [this, task, conversation, ranged = from.has_value() || to.has_value()](Outcome<MessageLoad> loaded) {
                   // loads_.start gives each load a number. An answer from a load started earlier
                   // is dropped whole, so it cannot overwrite a newer one.
                   if (!loads_.isLatest(task)) return;
                   setIsLoadingMessages(false);
                   // The loading flag is cleared, but a load for a conversation no longer selected
                   // changes nothing else.
                   if (!selectedID_ || *selectedID_ != conversation.id) return;
                   // A failed load is shown as an empty one with zero counts.
                   MessageLoad load = loaded.ok() ? std::move(*loaded.value) : MessageLoad({}, 0);
                   const int count = static_cast<int>(load.messages.size());
                   loadedMessages_ = std::make_shared<const std::vector<Message>>(std::move(load.messages));
                   loadedAttachmentCount_ = load.attachmentCount;
                   loadedUnavailableAttachmentCount_ = load.unavailableAttachmentCount;
                   setSkippedRows(load.skippedRows);
                   showLoadedMessages();
                   // Only an unlimited load holds the whole conversation. When it disagrees with
                   // the listed count, the list entry is corrected, for example from 120 to 118,
                   // so the list matches what would be exported.
                   if (!ranged && conversation.messageCount != count) {
                     for (std::size_t i = 0; i < conversations_.size(); ++i) {
                       if (conversations_[i].id != conversation.id) continue;
                       std::vector<Conversation> corrected = conversations_;
                       corrected[i] = conversation;
                       corrected[i].messageCount = count;
                       setConversations(std::move(corrected));
                       break;
                     }
                   }
                   schedulePreview();
                 });
}

void AppModel::showLoadedMessages() {
  const ExportOptions current = options();
  // Everything is shown when deleted messages are included or none were loaded.
  if (current.includeRecentlyDeleted || current.recentlyDeletedLeftOut == 0) {
    setSelectedMessages(loadedMessages_);
    setSelectedAttachmentCount(loadedAttachmentCount_);
    setUnavailableAttachmentCount(loadedUnavailableAttachmentCount_);
    return;
  }
  // Only the few deleted messages' files are looked at again.
  std::vector<Message> deleted;
  std::copy_if(loadedMessages_->begin(), loadedMessages_->end(), std::back_inserter(deleted),
               [](const Message& m) { return m.deletedDate.has_value(); });
  const MessageLoad leftOut(std::move(deleted), 0);
  setSelectedMessages(std::make_shared<const std::vector<Message>>(shownMessages(*loadedMessages_, current)));
  // The deleted messages' attachment counts are subtracted; 40 loaded with 3 among deleted
  // messages shows 37.
  setSelectedAttachmentCount(loadedAttachmentCount_ - leftOut.attachmentCount);
  setUnavailableAttachmentCount(loadedUnavailableAttachmentCount_ - leftOut.unavailableAttachmentCount);
}

// ---- Preview ----

void AppModel::schedulePreview() {
  const std::optional<Conversation> conversation = selectedConversation();
  if (!service_ || !conversation) return;
  // The preview gets the messages currently shown and the current options; PreviewRendering
  // decides when it renders.
  preview_.request(*conversation, *selectedMessages_, options());
}

void AppModel::reactToSettings() {
  const SettingsReaction reaction = reactionTo(reactedSettings_, settings_);
  const bool deletedSwitched = reactedSettings_.includeRecentlyDeleted != settings_.includeRecentlyDeleted;
  reactedSettings_ = settings_;
  // Switching deleted messages on or off reshows what is already loaded, with no reload.
  if (deletedSwitched) showLoadedMessages();
  // A load redraws the preview with the settings of the moment once the
  // messages are in, so a redraw waits for the load pending or under way.
  // Changes of the range are waited out (each restarts the wait), so that
  // stepping through days loads the messages once.
  if (reaction.reloadMessages && service_ && selectedConversation()) {
    setIsLoadingMessages(true);
    rangeSettle_.start();
  } else if (reaction.redrawPreview && !isLoadingMessages_) {
    schedulePreview();
  }
}

// ---- Export ----

void AppModel::exportConversation() {
  // Nothing happens without a service, a selection, shown messages or a way to ask for the
  // destination.
  const std::optional<Conversation> conversation = selectedConversation();
  if (!service_ || !conversation || selectedMessages_->empty() || !platform_.dialogs) return;
  const std::optional<QString> destination = FolderAccess::chooseExportFolder(*platform_.dialogs);
  if (!destination) return;
  setIsExporting(true);
  // Until the writer reports, which waits for what the worker has queued.
  setExportProgress(ExportBundle::WriteProgress{.total = selectedMessages_->size()});
  // The digest on show belongs to the previous export; it goes until this one
  // has one of its own.
  setLastExport(std::nullopt);
  const std::string name = exportName(toStd(title(*conversation)), platform_.clock());
  const auto showProgress = [this](ExportBundle::WriteProgress reached) { setExportProgress(reached); };
  // The shared pointer goes to the task, so the messages stay alive even if the selection changes
  // during the export.
  export_.start(*service_, *conversation, selectedMessages_, options(), *destination, name, this, showProgress,
                [this](ExportOutcome outcome) {
                  // On failure the error is shown. On success the folder is revealed, and a
                  // warning appears only when there is one.
                  if (!outcome.record) {
                    setExportError(outcome.error);
                  } else {
                    setLastExport(outcome.record);
                    if (platform_.fileManager) platform_.fileManager->reveal(outcome.pdf);
                    if (outcome.warning) setExportWarning(outcome.warning);
                  }
                  // Progress and the exporting flag are cleared on both paths, so the window
                  // leaves its export state either way.
                  setExportProgress(std::nullopt);
                  setIsExporting(false);
                });
}

void AppModel::stopExport() { export_.stop(); }

// ---- Verifying an export ----

void AppModel::verifyExport() {
  if (!platform_.dialogs || isVerifying_) return;
  FolderDialogRequest request;
  request.title = QStringLiteral("Choose an export to verify");
  request.confirmLabel = QStringLiteral("Verify");
  // The dialog opens in the parent of the last export's folder, where sibling exports sit.
  if (lastExport_) request.startDirectory = QFileInfo(lastExport_->folder).absolutePath();
  const std::optional<QString> folder = platform_.dialogs->chooseFolder(request);
  if (!folder) return;
  verifyExport(*folder);
}

void AppModel::verifyExport(const QString& folder) {
  if (isVerifying_) return;
  // Each check reports anew, even when it finds what the last one found.
  setExportCheck(std::nullopt);
  setIsVerifying(true);
  checkExport(folder, this, [this](ExportCheck check) {
    setExportCheck(check);
    setIsVerifying(false);
  });
}

// ---- Contacts ----

void AppModel::chooseContacts() {
  if (!platform_.dialogs) return;
  ContactsService::requestAccess(*platform_.dialogs, this, [this](ContactsService::Choice choice) {
    // Emitted on every answer, since the request itself may have changed the permission.
    emit contactsAuthorizationChanged();
    if (!choice.names) {
      // A cancelled choice with no error text changes nothing, and the names already loaded stay.
      if (!choice.error.isEmpty()) setContactsError(choice.error);
      return;
    }
    setContactNames(*choice.names);
    schedulePreview();
  });
}

void AppModel::forgetContacts() {
  // Names are emptied and the preview is redrawn, so titles and pages fall back to raw
  // identifiers.
  ContactsService::forget();
  emit contactsAuthorizationChanged();
  setContactNames({});
  schedulePreview();
}

}  // namespace quorvel::app
