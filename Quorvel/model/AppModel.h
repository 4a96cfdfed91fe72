// The one state object behind the window. Lives on the interface thread and is
// read and written only there; every field has a getter, a setter that emits
// the field's change signal only when the value changes, and nothing else
// (setting `selectedID` also runs the selection change). The export settings
// are one value with one change signal, and the model itself reacts to their
// changes (SettingsReaction.h). Long work runs on the library worker or the
// shared pool (runInBackground); the operations below return at once and
// finish through the event loop. The preview, the export and the check of an
// export are done by collaborators of their own.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "QuorvelKit/Clock.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/ExportSettings.h"
#include "QuorvelKit/Model.h"
#include "model/ExportCheck.h"
#include "model/ExportTask.h"
#include "model/LibraryService.h"
#include "model/Phase.h"
#include "model/PreviewRendering.h"
#include "model/TaskGeneration.h"
#include "platform/ContactsService.h"
#include "platform/Dialogs.h"

namespace quorvel::app {

// What the model needs of the platform, injected so that tests answer dialogs
// and pin the preview's waiting time.
struct Platform {
  Dialogs* dialogs = nullptr;
  FileManager* fileManager = nullptr;
  // How long a burst of changes is waited out before the preview renders.
  int previewDelayMilliseconds = 350;
  // Where the export name reads the current date.
  Clock clock = currentInstant;
  // How long changes of the date range are waited out before the messages are
  // loaded again, so that stepping through days loads once.
  int rangeDelayMilliseconds = 400;
};

class AppModel : public QObject {
  Q_OBJECT

 public:
  explicit AppModel(Platform platform, QObject* parent = nullptr);
  ~AppModel() override;

  // ---- Stored fields, in declaration order ----
  const Phase& phase() const { return phase_; }
  const std::vector<Conversation>& conversations() const { return conversations_; }
  const QString& searchText() const { return searchText_; }
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  const ExportSettings& settings() const { return settings_; }
  const std::map<std::string, std::string>& contactNames() const { return contactNames_; }
  const std::vector<Message>& selectedMessages() const { return *selectedMessages_; }
  int skippedRows() const { return skippedRows_; }
  int selectedAttachmentCount() const { return selectedAttachmentCount_; }
  int unavailableAttachmentCount() const { return unavailableAttachmentCount_; }
  // Whether the messages of the current selection and range are yet to come
  // in: a load waiting out the date range's delay, or under way. The counts
  // above belong to the previous load meanwhile.
  bool isLoadingMessages() const { return isLoadingMessages_; }
  const std::optional<QByteArray>& previewPDF() const { return previewPDF_; }
  bool previewTruncated() const { return previewTruncated_; }
  int previewPageCount() const { return previewPageCount_; }
  bool isRenderingPreview() const { return isRenderingPreview_; }
  bool isExporting() const { return isExporting_; }
  // Where the export being written stands; absent when none is.
  const std::optional<ExportBundle::WriteProgress>& exportProgress() const { return exportProgress_; }
  const std::optional<QString>& exportError() const { return exportError_; }
  const std::optional<QString>& exportWarning() const { return exportWarning_; }
  // Why the contacts file chosen last could not be read; cleared by the alert
  // that shows it.
  const std::optional<QString>& contactsError() const { return contactsError_; }
  const std::optional<ExportRecord>& lastExport() const { return lastExport_; }
  bool isVerifying() const { return isVerifying_; }
  const std::optional<ExportCheck>& exportCheck() const { return exportCheck_; }
  const LibraryService::Pointer& service() const { return service_; }
  int previewInitialPage() const { return previewInitialPage_; }

  void setSearchText(const QString& value);
  // A new value runs the selection change; the current value does nothing.
  void setSelectedID(const std::optional<std::string>& value);
  // A different value emits settingsChanged; once the event being handled is
  // over, the model reacts to what changed since it last looked
  // (SettingsReaction.h): a burst of changes asks once.
  void setSettings(const ExportSettings& value);
  // setSettings with the one field changed.
  template <typename Field>
  void setSetting(Field ExportSettings::*field, std::type_identity_t<Field> value) {
    ExportSettings changed = settings_;
    changed.*field = std::move(value);
    setSettings(changed);
  }
  void setContactNames(const std::map<std::string, std::string>& value);
  void setExportError(const std::optional<QString>& value);
  void setExportWarning(const std::optional<QString>& value);
  void setContactsError(const std::optional<QString>& value);
  void setExportCheck(const std::optional<ExportCheck>& value);
  void setPreviewInitialPage(int value);

  // ---- Derived values ----
  std::vector<Conversation> filteredConversations() const;
  std::optional<Conversation> selectedConversation() const;
  // The conversation's title (quorvel::title) with the contact names, its
  // names marked as `marking` says: isolated where the title is shown.
  QString title(const Conversation& conversation, NameMarking marking = NameMarking::plain) const;
  // The options of the export; the recently deleted messages among those
  // loaded count as left out when the settings do not include them.
  ExportOptions options() const;
  static const std::vector<std::string>& commonTimeZones();
  int exportedMessageCount() const { return static_cast<int>(selectedMessages_->size()); }
  ContactsService::Authorization contactsAuthorization() const;

  // ---- Operations ----
  // Restores the saved folder and opens it; without one, onboarding stays.
  void start();
  // Opens `folder` for this run only (a folder named on the command line): the
  // acceptance rule applies, and the saved folder is neither used, replaced
  // nor forgotten, by this call or by later reloads.
  void startWithFolder(const QString& folder);
  // Asks for the Messages folder and opens it when it holds chat.db.
  void chooseFolder();
  // Takes a new snapshot of the current folder, keeping the selection.
  void reload();
  // Asks for a destination and writes the export there.
  void exportConversation();
  // "Show contact names" and File › Choose Contacts…: asks for a contacts file,
  // then loads its names and redraws the preview. A file that cannot be read
  // keeps the names there were and sets `contactsError`.
  void chooseContacts();
  // File › Forget Contacts: stops using the contacts file.
  void forgetContacts();
  // Asks a running export to stop at the writer's next check, for quitting.
  void stopExport();
  // File › Verify an Export…: asks for an export folder, then checks it.
  void verifyExport();
  // Checks `folder` against its verification.txt away from the interface
  // thread; the result arrives in `exportCheck`. Ignored while a check runs.
  void verifyExport(const QString& folder);

 signals:
  void phaseChanged();
  void conversationsChanged();
  void searchTextChanged();
  void selectedIDChanged();
  void settingsChanged();
  void contactNamesChanged();
  void selectedMessagesChanged();
  void skippedRowsChanged();
  void selectedAttachmentCountChanged();
  void unavailableAttachmentCountChanged();
  void isLoadingMessagesChanged();
  void previewPDFChanged();
  void previewTruncatedChanged();
  void previewPageCountChanged();
  void isRenderingPreviewChanged();
  void isExportingChanged();
  void exportProgressChanged();
  void exportErrorChanged();
  void exportWarningChanged();
  void contactsErrorChanged();
  void lastExportChanged();
  void isVerifyingChanged();
  void exportCheckChanged();
  void serviceChanged();
  void previewInitialPageChanged();
  // The contacts permission state may have changed.
  void contactsAuthorizationChanged();

 private:
  void open(const QString& folder, std::function<void()> then = {});
  void selectionChanged();
  void lookUpOwner(const Conversation& conversation);
  void failOpening(const QString& description);
  // Loads the selected conversation, within the chosen days when limited.
  void loadMessages();
  // Shows the loaded messages the settings include, with their counts.
  void showLoadedMessages();
  // Renders the preview after a pause, from the first 300 messages.
  void schedulePreview();
  void reactToSettings();

  void setPhase(const Phase& value);
  void setConversations(std::vector<Conversation> value);
  void setSelectedMessages(std::shared_ptr<const std::vector<Message>> value);
  void setSkippedRows(int value);
  void setSelectedAttachmentCount(int value);
  void setUnavailableAttachmentCount(int value);
  void setIsLoadingMessages(bool value);
  void setPreviewPDF(std::optional<QByteArray> value);
  void setPreviewTruncated(bool value);
  void setPreviewPageCount(int value);
  void setIsRenderingPreview(bool value);
  void setIsExporting(bool value);
  void setExportProgress(const std::optional<ExportBundle::WriteProgress>& value);
  void setLastExport(const std::optional<ExportRecord>& value);
  void setIsVerifying(bool value);
  void setService(LibraryService::Pointer value);

  Platform platform_;
  // The options the list's titles are made with; only the contact names matter.
  ExportOptions titleOptions_;

  Phase phase_;
  std::vector<Conversation> conversations_;
  QString searchText_;
  std::optional<std::string> selectedID_;
  ExportSettings settings_;
  std::map<std::string, std::string> contactNames_;
  // Shared with the worker during an export, so that it is never copied: the
  // loaded messages the settings show.
  std::shared_ptr<const std::vector<Message>> selectedMessages_;
  // Everything the last load brought, recently deleted messages included, and
  // its attachment counts.
  std::shared_ptr<const std::vector<Message>> loadedMessages_;
  int loadedAttachmentCount_ = 0;
  int loadedUnavailableAttachmentCount_ = 0;
  int skippedRows_ = 0;
  int selectedAttachmentCount_ = 0;
  int unavailableAttachmentCount_ = 0;
  bool isLoadingMessages_ = false;
  std::optional<QByteArray> previewPDF_;
  bool previewTruncated_ = false;
  int previewPageCount_ = 0;
  bool isRenderingPreview_ = false;
  bool isExporting_ = false;
  std::optional<ExportBundle::WriteProgress> exportProgress_;
  std::optional<QString> exportError_;
  std::optional<QString> exportWarning_;
  std::optional<QString> contactsError_;
  std::optional<ExportRecord> lastExport_;
  bool isVerifying_ = false;
  std::optional<ExportCheck> exportCheck_;
  LibraryService::Pointer service_;
  int previewInitialPage_ = 0;

  // The settings as the reaction to their changes last saw them, and the
  // pending look at them.
  ExportSettings reactedSettings_;
  QTimer settingsSettle_;
  // The pending reload for a change of the date range.
  QTimer rangeSettle_;
  TaskGeneration loads_;
  PreviewRendering preview_;
  ExportTask export_;

  // A folder named on the command line, used instead of the saved one.
  std::optional<QString> runFolder_;
};

}  // namespace quorvel::app
